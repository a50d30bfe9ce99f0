#pragma once

#include <QColor>

namespace kestro {

// A colour with a light and a dark variant; the one drawn follows the
// appearance (WindowAppearance::isDark) of the window it is drawn in.
struct DynamicColor {
    QColor light;
    QColor dark;

    QColor resolve(bool isDark) const { return isDark ? dark : light; }
    bool operator==(const DynamicColor&) const = default;
};

} // namespace kestro
