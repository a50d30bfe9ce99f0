#include "console/PaneTheme.h"

#include "platform/ColorMath.h"

namespace kestro {

const QList<PaneTheme>& PaneTheme::all() {
    static const QList<PaneTheme> themes = {
        {QStringLiteral("default"), QStringLiteral("Default"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("graphite"), QStringLiteral("Graphite"), 0x2A2C30, 0xE7E7EA, 0xA9B4C4},
        {QStringLiteral("midnight"), QStringLiteral("Midnight"), 0x0F1424, 0xDCE3F5, 0x7AA2F7},
        {QStringLiteral("forest"), QStringLiteral("Forest"), 0x13201A, 0xD9EBDD, 0x7FCB95},
        {QStringLiteral("clay"), QStringLiteral("Clay"), 0x2A1C17, 0xF2E3D9, 0xE8956F},
        {QStringLiteral("ocean"), QStringLiteral("Ocean"), 0x0D2229, 0xD3ECF1, 0x5CC4D9},
        {QStringLiteral("plum"), QStringLiteral("Plum"), 0x221729, 0xECDEF3, 0xC69AE8},
        {QStringLiteral("paper"), QStringLiteral("Paper"), 0xFAF7F0, 0x2A2723, 0x9A5B13},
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

QColor PaneTheme::color(std::uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu))); }

std::optional<QColor> PaneTheme::backgroundColor() const {
    if (background)
        return color(*background);
    return std::nullopt;
}

DynamicColor PaneTheme::foregroundColor() const {
    if (foreground)
        return {color(*foreground), color(*foreground)};
    return {QColor(Qt::black), QColor(Qt::white)};
}

std::optional<QColor> PaneTheme::accentColor() const {
    if (accent)
        return color(*accent);
    return std::nullopt;
}

std::optional<PaneTheme::ColorScheme> PaneTheme::colorScheme() const {
    if (!background)
        return std::nullopt;
    const double l = ColorMath::relativeLuminance(color(*background));
    const double againstWhite = 1.05 / (l + 0.05);
    const double againstDark = (l + 0.05) / 0.0622;
    return againstWhite < againstDark ? ColorScheme::light : ColorScheme::dark;
}

} // namespace kestro
