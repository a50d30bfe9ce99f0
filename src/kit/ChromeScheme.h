#pragma once

#include <QColor>

#include <optional>

class QWidget;

namespace kestro {

// The colour scheme the window's chrome (sidebar column and title row) is
// drawn in: whichever of white text or dark ink contrasts more with the
// backdrop at the window frame (a space's frame colour). True means dark (white text).
bool chromeIsDark(const QColor& frameColor);

// The scheme a view inside the chrome is drawn in (the chrome scheme), and
// the window's own scheme, which the root layout hands to the sidebar column.
// Both are looked up through the view's ancestors; none outside the chrome.
std::optional<bool> chromeScheme(const QWidget* view);
std::optional<bool> windowColorScheme(const QWidget* view);
void setChromeScheme(QWidget* view, std::optional<bool> dark);
void setWindowColorScheme(QWidget* view, std::optional<bool> dark);

// The foreground colours of text drawn in a scheme.
QColor primaryInk(bool dark);
QColor secondaryInk(bool dark);

} // namespace kestro
