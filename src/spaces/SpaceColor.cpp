#include "spaces/SpaceColor.h"

#include "platform/EnumNames.h"

namespace kestro::SpaceColors {

namespace {
constexpr std::pair<SpaceColor, const char*> kColorRows[] = {
    {SpaceColor::harbour, "harbour"}, {SpaceColor::pebble, "pebble"}, {SpaceColor::rose, "rose"},
    {SpaceColor::plum, "plum"},       {SpaceColor::coral, "coral"},   {SpaceColor::tangerine, "tangerine"},
    {SpaceColor::lemon, "lemon"},     {SpaceColor::mint, "mint"},     {SpaceColor::sky, "sky"},
    {SpaceColor::slate, "slate"},
};
constexpr EnumNames kColorNames(kColorRows);
// In the order of the enum.
constexpr quint32 kRgb[] = {0x147CA3, 0xA39E96, 0xD9739E, 0x8E6A9E, 0xE0584F,
                            0xEB8240, 0xD9B232, 0x3FB06A, 0x4A9BD6, 0x5B6280};
} // namespace

const std::array<SpaceColor, 10>& all() {
    static const std::array<SpaceColor, 10> cases = {
        SpaceColor::harbour, SpaceColor::pebble, SpaceColor::rose, SpaceColor::plum, SpaceColor::coral,
        SpaceColor::tangerine, SpaceColor::lemon, SpaceColor::mint, SpaceColor::sky, SpaceColor::slate};
    return cases;
}

QString rawValue(SpaceColor color) { return kColorNames.name(color); }

std::optional<SpaceColor> fromRawValue(const QString& raw) { return kColorNames.value(raw); }

quint32 rgb(SpaceColor color) { return kRgb[int(color)]; }

QColor color(SpaceColor c) { return QColor::fromRgb(QRgb(rgb(c))); }

} // namespace kestro::SpaceColors
