#pragma once

#include <optional>

class QWidget;

namespace kestro::WindowAppearance {

// The appearance a widget is drawn in: its window's own when set, else the
// desktop's (Appearance::systemIsDark).
bool isDark(const QWidget* widget);
// Gives a window an appearance of its own (true dark, false light), or lets
// it follow the desktop again (none). Views hear of it through
// Appearance::changed.
void setWindowAppearance(QWidget* window, std::optional<bool> dark);

} // namespace kestro::WindowAppearance
