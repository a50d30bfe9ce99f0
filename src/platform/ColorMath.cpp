#include "platform/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace kestro::ColorMath {

QColor blend(const QColor& from, const QColor& to, double f) {
    const QColor x = from.toRgb();
    const QColor y = to.toRgb();
    const double t = std::clamp(f, 0.0, 1.0);
    auto mix = [t](float a, float b) { return float((1 - t) * a + t * b); };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()),
                            mix(x.alphaF(), y.alphaF()));
}

double relativeLuminance(const QColor& color) {
    if (!color.isValid())
        return 0;
    const QColor c = color.toRgb();
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor inkOn(const QColor& background) {
    const double l = relativeLuminance(background);
    const double againstWhite = 1.05 / (l + 0.05);
    const double againstDark = (l + 0.05) / 0.0622;
    return againstWhite < againstDark ? QColor::fromRgb(29, 29, 31) : QColor(Qt::white);
}

QColor over(const QColor& ink, const QColor& background) {
    const QColor top = ink.toRgb();
    QColor composite = blend(background.toRgb(), top, top.alphaF());
    composite.setAlphaF(1);
    return composite;
}

QColor reaching(const QColor& ink, const QColor& background, double ratio) {
    const QColor drawn = over(ink, background);
    if (contrast(drawn, background) >= ratio)
        return drawn;
    const bool lighter = relativeLuminance(drawn) >= relativeLuminance(background);
    const QColor extreme = lighter ? QColor(Qt::white) : QColor(Qt::black);
    double low = 0, high = 1;
    for (int step = 0; step < 16; ++step) {
        const double mid = (low + high) / 2;
        if (contrast(blend(drawn, extreme, mid), background) >= ratio)
            high = mid;
        else
            low = mid;
    }
    return blend(drawn, extreme, high);
}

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
