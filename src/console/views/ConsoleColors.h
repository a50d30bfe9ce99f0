#pragma once

#include "platform/DynamicColor.h"

#include <QColor>

class QWidget;

namespace kestro {

struct PaneTheme;

namespace ConsoleColors {

// The console's text styles, from the widget's palette: primary text,
// secondary (55 %), tertiary (35 %), the quaternary fill (10 %) and the
// tint (the highlight colour).
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor quaternary(const QWidget* widget);
QColor tint(const QWidget* widget);

// A pane's background: its theme's own, else the application's terminal
// background.
DynamicColor background(const PaneTheme& theme);

} // namespace ConsoleColors
} // namespace kestro
