#pragma once

#include "platform/DynamicColor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// A colour theme of console panes. An absent background or foreground means
// the application's own (which follow light and dark), an absent accent means
// the theme has none.
struct PaneTheme {
    enum class ColorScheme { light, dark };

    QString id;
    QString name;
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    std::optional<QColor> accent;

    bool operator==(const PaneTheme&) const = default;

    // The eight built-in themes, in the order the style editor shows them.
    static const QList<PaneTheme>& all();
    // The built-in theme with exactly this id; the Default theme otherwise.
    static PaneTheme named(const QString& id);

    // Text: the theme's foreground, or the system's text colour.
    DynamicColor textColor() const;
    // Light or dark by the contrast of its background against white and
    // dark ink; none for a theme that follows the application.
    std::optional<ColorScheme> colorScheme() const;
};

} // namespace kestro
