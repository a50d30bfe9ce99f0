#pragma once

#include <QColor>

namespace kestro::ColorMath {

// Each sRGB component (1 − f) × from + f × to, alpha likewise; `f` is held
// to 0…1.
QColor blend(const QColor& from, const QColor& to, double f);

// The WCAG 2.0 relative luminance of a colour's sRGB components: 0 for
// black (and for an invalid colour), 1 for white.
double relativeLuminance(const QColor& color);

} // namespace kestro::ColorMath
