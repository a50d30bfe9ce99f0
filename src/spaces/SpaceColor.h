#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace kestro {

// The palette a space picks its colour from. The order is the palette index
// the automatic theme uses; the raw value (stored in JSON) is the case name.
enum class SpaceColor { harbour, pebble, rose, plum, coral, tangerine, lemon, mint, sky, slate };

namespace SpaceColors {

// Every case, in palette order.
const std::array<SpaceColor, 10>& all();
QString rawValue(SpaceColor color);
std::optional<SpaceColor> fromRawValue(const QString& raw);
// The sRGB colour as 0x00RRGGBB.
quint32 rgb(SpaceColor color);
QColor color(SpaceColor color);

} // namespace SpaceColors
} // namespace kestro
