#pragma once

#include "platform/DynamicColor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestro {

// A colour theme of console panes. Colours are 0xRRGGBB; an absent
// background or foreground means the application's own (which follow light
// and dark), an absent accent means the theme has none.
struct PaneTheme {
    enum class ColorScheme { light, dark };

    QString id;
    QString name;
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> foreground;
    std::optional<std::uint32_t> accent;

    bool operator==(const PaneTheme&) const = default;

    // The eight built-in themes, in the order the style editor shows them.
    static const QList<PaneTheme>& all();
    // The built-in theme with exactly this id; the Default theme otherwise.
    static PaneTheme named(const QString& id);

    // The colour of a 0xRRGGBB value.
    static QColor color(std::uint32_t rgb);

    // The theme's own background; none for a theme that follows the
    // application's terminal background.
    std::optional<QColor> backgroundColor() const;
    // Text: the theme's, or the system's text colour.
    DynamicColor foregroundColor() const;
    // The theme's accent; none for a theme without one.
    std::optional<QColor> accentColor() const;
    // Light or dark by the contrast of its background against white and
    // dark ink; none for a theme that follows the application.
    std::optional<ColorScheme> colorScheme() const;
};

} // namespace kestro
