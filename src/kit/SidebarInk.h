#pragma once

#include <QColor>

class QWidget;

namespace kestro::SidebarInk {

// The scheme the sidebar draws in: the chrome's, else the window's.
bool isDark(const QWidget* view);
QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);

} // namespace kestro::SidebarInk
