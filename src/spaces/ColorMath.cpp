#include "spaces/ColorMath.h"

#include <algorithm>

namespace kestro::ColorMath {

QColor lighter(const QColor& color, double amount) {
    if (!color.isValid())
        return color;
    const QColor rgb = color.toRgb();
    const double brightness = std::clamp(rgb.valueF() + amount, 0.0, 1.0);
    return QColor::fromHsvF(rgb.hsvHueF(), rgb.hsvSaturationF(), float(brightness), rgb.alphaF()).toRgb();
}

QString hexString(const QColor& color) {
    if (!color.isValid())
        return QStringLiteral("000000");
    const QColor rgb = color.toRgb();
    auto byte = [](float c) { return int(double(c) * 255.0); };
    return QString::asprintf("%02X%02X%02X", byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
}

} // namespace kestro::ColorMath
