#pragma once

#include <QPalette>

#include <functional>
#include <optional>

class QWidget;

namespace kestro::WindowAppearance {

// The appearance a widget is drawn in: its window's own when set, else that
// of the window it belongs to (a menu or popover opened from a window takes
// the window's), else the desktop's (Appearance::systemIsDark).
bool isDark(const QWidget* widget);
// Gives a window an appearance of its own (true dark, false light), or lets
// it follow the desktop again (none). The window takes the palette of the
// appearance, so the toolkit's own controls and text (labels, fields,
// placeholders, the menu bar) are drawn in it too; menus, popups and dialogs
// opened from it (and a menu or dialog without a parent opened over it while
// it is the active window) take its palette when they show. Views hear of it through
// Appearance::changed. Such windows are often made by the toolkit itself (a
// combo box's list, a context menu, a message box), unseen by the code that
// asked for them, so the first call puts one filter on the whole application
// that meets every window as it first shows.
void setWindowAppearance(QWidget* window, std::optional<bool> dark);

// The palette of a light or a dark scheme: backgrounds, text, placeholders,
// controls and bevels. The accent roles (Highlight, HighlightedText, links)
// are left unset, so a view keeps the tint its window gives it.
QPalette palette(bool dark);
// Draws `view` and what it holds in a scheme of its own (the window's
// chrome, a pane with a theme of its own).
void setScheme(QWidget* view, bool dark);

// Calls `apply` with the appearance `view` is drawn in now and again each
// time it may have changed: a window's or the desktop's appearance changed,
// or the view was moved to another parent or shown (an ancestor may have
// moved meanwhile). A view made before it is put in its window thus picks up
// the window's appearance. `apply` runs only when the answer differs from
// the last one; it belongs to `view` and ends with it.
void follow(QWidget* view, std::function<void(bool dark)> apply);

} // namespace kestro::WindowAppearance
