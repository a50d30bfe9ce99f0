#include "spaces/SpaceColor.h"

namespace kestro::SpaceColors {

namespace {
struct Entry {
    const char* raw;
    quint32 rgb;
};
constexpr Entry kPalette[] = {
    {"harbour", 0x147CA3}, {"pebble", 0xA39E96}, {"rose", 0xD9739E}, {"plum", 0x8E6A9E},
    {"coral", 0xE0584F},   {"tangerine", 0xEB8240}, {"lemon", 0xD9B232}, {"mint", 0x3FB06A},
    {"sky", 0x4A9BD6},     {"slate", 0x5B6280},
};
} // namespace

const std::array<SpaceColor, 10>& all() {
    static const std::array<SpaceColor, 10> cases = {
        SpaceColor::harbour, SpaceColor::pebble, SpaceColor::rose, SpaceColor::plum, SpaceColor::coral,
        SpaceColor::tangerine, SpaceColor::lemon, SpaceColor::mint, SpaceColor::sky, SpaceColor::slate};
    return cases;
}

QString rawValue(SpaceColor color) { return QString::fromLatin1(kPalette[int(color)].raw); }

std::optional<SpaceColor> fromRawValue(const QString& raw) {
    for (SpaceColor c : all())
        if (raw == QLatin1String(kPalette[int(c)].raw))
            return c;
    return std::nullopt;
}

quint32 rgb(SpaceColor color) { return kPalette[int(color)].rgb; }

QColor color(SpaceColor c) { return QColor::fromRgb(QRgb(rgb(c))); }

} // namespace kestro::SpaceColors
