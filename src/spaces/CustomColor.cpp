#include "spaces/CustomColor.h"

#include <QJsonObject>

#include <algorithm>

namespace kestro {

CustomColor CustomColor::fromColor(const QColor& color) {
    float h = 0, s = 0, v = 0;
    color.toRgb().getHsvF(&h, &s, &v);
    return {std::max(0.0, double(h)), double(s), double(v)}; // hue is -1 for greys
}

QColor CustomColor::color() const {
    auto unit = [](double x) { return float(std::clamp(x, 0.0, 1.0)); };
    // A hue of 1 is the same red as 0, which is the form the conversion takes.
    const double h = hue >= 1.0 ? 0.0 : hue;
    return QColor::fromHsvF(unit(h), unit(saturation), unit(brightness));
}

QJsonValue CustomColor::toJson() const {
    return QJsonObject{{QStringLiteral("hue"), hue},
                       {QStringLiteral("saturation"), saturation},
                       {QStringLiteral("brightness"), brightness}};
}

std::optional<CustomColor> CustomColor::fromJson(const QJsonValue& json) {
    const QJsonObject o = json.toObject();
    const QJsonValue h = o.value(QStringLiteral("hue"));
    const QJsonValue s = o.value(QStringLiteral("saturation"));
    const QJsonValue b = o.value(QStringLiteral("brightness"));
    if (!json.isObject() || !h.isDouble() || !s.isDouble() || !b.isDouble())
        return std::nullopt;
    return CustomColor{h.toDouble(), s.toDouble(), b.toDouble()};
}

} // namespace kestro
