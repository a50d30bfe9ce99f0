#pragma once

#include <QColor>
#include <QJsonValue>

#include <optional>

namespace kestro {

// A space's own accent colour: hue, saturation and brightness (0…1) of an
// sRGB colour, without alpha. When a space has one it replaces the palette
// colour.
//
// JSON form: {"hue": h, "saturation": s, "brightness": b}, all three required.
struct CustomColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;

    // The custom colour matching `color` (converted to sRGB first; alpha dropped).
    static CustomColor fromColor(const QColor& color);
    // The opaque colour; components outside 0…1 are held to it.
    QColor color() const;

    QJsonValue toJson() const;
    static std::optional<CustomColor> fromJson(const QJsonValue& json);

    bool operator==(const CustomColor&) const = default;
};

} // namespace kestro
