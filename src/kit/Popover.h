#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QSize>

class QColor;
class QPainter;
class QRect;
class QWidget;

namespace kestro {

// The shape and place of a small window that hangs beside a control (the
// anchor), its arrow pointing at the control.
namespace Popover {

// The arrow of a popover beside its anchor: the body's corner radius, how
// far the arrow reaches out of the body and how wide its base is.
struct Arrow {
    double radius = 12;
    double depth = 9;
    double width = 20;
};

// The outline: a body with continuous corners of `radius` and, on the side
// toward the anchor, an arrow `arrowDepth` deep and `arrowWidth` wide whose
// tip lies at `tipY`. The body leaves `arrowDepth` free on both sides.
QPainterPath outline(const QSize& size, bool arrowOnLeft, double tipY, double radius, double arrowDepth,
                     double arrowWidth);

// Fills the window with `background` and draws the edge of `outline` in
// the scheme's border colour.
void paint(QPainter& painter, const QRect& window, const QPainterPath& outline, const QColor& background, bool dark);

struct Placement {
    QPoint at; // the window's top left, in global coordinates
    bool arrowOnLeft = true;
    double tipY = 0;
};
// Beside the anchor's trailing edge, `gap` away and centred on it as far as
// the anchor's screen lets it, the arrow pointing at the anchor's middle but
// at least `inset` from the window's top and bottom; on the leading side when
// the screen has no room on the trailing one.
Placement beside(const QWidget& anchor, const QSize& size, int gap, double inset);

// The window's top left below the anchor, `gap` away (above it with
// `above`), on the other side when the anchor's screen has no room there;
// centred on the anchor or at its left edge; kept on the screen.
QPoint belowOrAbove(const QWidget& anchor, const QSize& size, int gap, bool above, bool leftAligned);

} // namespace Popover

} // namespace kestro
