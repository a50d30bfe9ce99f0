#pragma once

#include "platform/DynamicColor.h"

#include <QColor>
#include <QFont>

#include <optional>

class QPainter;
class QRectF;
class QWidget;

namespace kestro::ChatStyle {

// The one rule for sizes in the chat: a font size n is n × z logical pixels
// (FontSize), any other length n is n × z device-independent pixels; sizes
// marked fixed are used as they are.

// The desktop's interface font at `size` × `z` logical pixels.
QFont font(double size, double z, QFont::Weight weight = QFont::Normal);
// The desktop's fixed-width font at `size` × `z` logical pixels.
QFont monospaced(double size, double z);
// A length.
inline double length(double n, double z) { return n * z; }
inline int pixels(double n, double z) { return qRound(n * z); }

// Colours. A chat is drawn in its pane's scheme (a pane theme may be dark in
// a light window), which reaches its widgets as the palette they inherit:
// the scheme is dark when the palette's text is lighter than its
// background.
bool isDark(const QWidget* widget);
QColor resolve(const DynamicColor& color, const QWidget* widget);
// The hierarchical styles in the widget's scheme (secondary text a little
// stronger in the light scheme, so that it keeps 4.5:1 contrast).
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor quaternary(const QWidget* widget);
QColor quinary(const QWidget* widget);
// The contrast the small text of cards and of the status strip is given
// against what it stands on: a margin over the 4.5:1 text needs, since
// anti-aliased strokes this thin seldom reach the ink's full colour.
constexpr double kSmallTextContrast = 5.2;
// The same for the still smaller text of the strip's capsules, whose
// strokes reach even less of the ink (at 100 % they peak some 12 % short).
constexpr double kTinyTextContrast = 7.0;
QColor separator(const QWidget* widget);
// The accent: what the window, and a pane theme with an accent of its own,
// give the widget.
QColor tint(const QWidget* widget);
// Link text: the tint, moved toward white in the dark scheme or black in
// the light one as far as it takes to read at 4.5:1 on the widget's
// background, also under the faint background of inline code (a space's
// accent may be too dark, or too light, for text).
QColor link(const QWidget* widget);
// `color` moved toward white in the dark scheme or black in the light one
// as far as it takes to read at 4.5:1 on the widget's background and on
// `under` (the background, when not given).
QColor readable(const QColor& color, const QWidget* widget, std::optional<QColor> under = {});
// `color`, laid over the widget's background where it is translucent, made
// readable on glass over that background.
QColor readableOnGlass(const QColor& color, const QWidget* widget);
// Green and red for marks and counts (a diff's "+" and "−", a failure),
// readable on the widget's background.
QColor green(const QWidget* widget);
QColor red(const QWidget* widget);
QColor withAlpha(QColor color, double alpha);
// Behind tool text and diffs: the text background at 60 % in a rounded
// rectangle of radius 6 × z.
void paintTextBlock(QPainter& painter, const QRectF& rect, double z, const QWidget* widget);

// "Glass": a translucent rounded panel with a faint border, painted (no
// blur), in the widget's scheme.
void paintGlass(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget);

} // namespace kestro::ChatStyle
