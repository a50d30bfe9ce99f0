#pragma once

#include <QColor>
#include <QString>

namespace kestro::ColorMath {

// The colour with its brightness (HSB) moved by `amount`, clamped to 0...1;
// hue, saturation and alpha kept. An invalid colour comes back unchanged.
QColor lighter(const QColor& color, double amount);

// Six uppercase hexadecimal digits of the sRGB components, each cut toward
// zero after multiplying by 255; "000000" for an invalid colour.
QString hexString(const QColor& color);

} // namespace kestro::ColorMath
