#include "console/PaneTheme.h"

#include "platform/ColorMath.h"

namespace kestro {

namespace {

// An opaque colour of a 0xRRGGBB value.
QColor rgb(QRgb value) { return QColor::fromRgb(value); }

} // namespace

const QList<PaneTheme>& PaneTheme::all() {
    static const QList<PaneTheme> themes = {
        {QStringLiteral("default"), QStringLiteral("Default"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("graphite"), QStringLiteral("Graphite"), rgb(0x2A2C30), rgb(0xE7E7EA), rgb(0xA9B4C4)},
        {QStringLiteral("midnight"), QStringLiteral("Midnight"), rgb(0x0F1424), rgb(0xDCE3F5), rgb(0x7AA2F7)},
        {QStringLiteral("forest"), QStringLiteral("Forest"), rgb(0x13201A), rgb(0xD9EBDD), rgb(0x7FCB95)},
        {QStringLiteral("clay"), QStringLiteral("Clay"), rgb(0x2A1C17), rgb(0xF2E3D9), rgb(0xE8956F)},
        {QStringLiteral("ocean"), QStringLiteral("Ocean"), rgb(0x0D2229), rgb(0xD3ECF1), rgb(0x5CC4D9)},
        {QStringLiteral("plum"), QStringLiteral("Plum"), rgb(0x221729), rgb(0xECDEF3), rgb(0xC69AE8)},
        {QStringLiteral("paper"), QStringLiteral("Paper"), rgb(0xFAF7F0), rgb(0x2A2723), rgb(0x9A5B13)},
    };
    return themes;
}

PaneTheme PaneTheme::named(const QString& id) {
    for (const auto& theme : all()) {
        if (theme.id == id)
            return theme;
    }
    return all().front();
}

DynamicColor PaneTheme::textColor() const {
    if (foreground)
        return {*foreground, *foreground};
    return {QColor(Qt::black), QColor(Qt::white)};
}

std::optional<PaneTheme::ColorScheme> PaneTheme::colorScheme() const {
    if (!background)
        return std::nullopt;
    const double l = ColorMath::relativeLuminance(*background);
    const double againstWhite = 1.05 / (l + 0.05);
    const double againstDark = (l + 0.05) / 0.0622;
    return againstWhite < againstDark ? ColorScheme::light : ColorScheme::dark;
}

} // namespace kestro
