#pragma once

#include "spaces/CustomColor.h"
#include "spaces/SpaceAppearance.h"
#include "spaces/SpaceColor.h"
#include "spaces/SpaceIcon.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

namespace kestro {

// The look of a project folder: its window, its space app's icon and every
// list that shows the project. A default-constructed theme is the default
// theme (no name, the mark, harbour, dark, intensity 0.5, grain 0.4, no
// custom colour).
//
// JSON form, one object: "name" (only when present), "icon", "color",
// "appearance", "intensity", "grain", "customColor" (only when present).
// Reading is lenient per field: a missing, null or unreadable field keeps its
// default, except a "name" that is neither a string nor null, which makes the
// whole theme unreadable.
struct SpaceTheme {
    std::optional<QString> name;
    SpaceIcon icon = SpaceIcon::mark();
    SpaceColor color = SpaceColor::harbour;
    SpaceAppearance appearance = SpaceAppearance::dark;
    // Strength of the accent wash on the window frame, 0…1.
    double intensity = 0.5;
    // Amount of grain over the backdrop, 0…1.
    double grain = 0.4;
    // Replaces `color` as the accent when present; `color` is kept.
    std::optional<CustomColor> customColor;

    static SpaceTheme defaultTheme() { return {}; }
    // The theme of a folder that has none stored: its monogram in the
    // palette colour picked by its name (the same in every process).
    static SpaceTheme automatic(const QString& folder);
    // The palette colour for a folder's last path component: 64-bit FNV-1a of
    // its lower-cased UTF-8 bytes, modulo the palette size.
    static SpaceColor automaticColor(const QString& folderName);
    // The initials of the first two words of `name` (words are runs of
    // letters and numbers), each upper-cased; "A" when it has no words.
    static QString monogram(const QString& name);

    // The name, trimmed; the folder's last path component when that is empty.
    QString displayName(const QString& folder) const;
    // The custom colour when present, else the palette colour.
    QColor accent() const;
    // The colour of the window frame and backdrop for a dark or light scheme:
    // a base grey washed toward the accent by an amount set by `intensity`,
    // its brightness raised by `lift` (held to 0…1).
    QColor frameColor(bool dark, double lift = 0) const;

    // Compact JSON; nothing when a number cannot be written (not finite).
    std::optional<QByteArray> toJson() const;
    static std::optional<SpaceTheme> fromJson(const QByteArray& json);

    bool operator==(const SpaceTheme&) const = default;
};

} // namespace kestro
