#pragma once

#include <QColor>

class QWidget;

namespace kestro::Shades {

// The foreground of a widget at the strengths labels and fills use: the
// primary text colour, then fainter steps of it for secondary and tertiary
// text and for the quaternary and quinary fills behind selected and hovered
// items.
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor quaternary(const QWidget* widget);
QColor quinary(const QWidget* widget);
// The same strengths drawn in a light or a dark scheme, for views whose
// scheme is not their window's (a pane with a theme of its own).
QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);
QColor quaternary(bool dark);
QColor quinary(bool dark);
QColor separator(bool dark);
// The widget's accent colour.
QColor tint(const QWidget* widget);
// The colour behind text: the editor area's and the tab bar's background.
QColor textBackground(const QWidget* widget);
QColor textBackground(bool dark);
// A faint `shade` as the ink of a thin symbol (a check mark, a circle, a
// small outline icon) on `under`, brought to 4.5:1: strokes thinner than a
// pixel smooth to about two thirds of their ink's contrast, and a mark
// must stand at 3:1.
QColor thinMark(const QColor& shade, const QColor& under);
// A hairline between areas.
QColor separator(const QWidget* widget);

} // namespace kestro::Shades
