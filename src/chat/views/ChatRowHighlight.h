#pragma once

#include <QSize>

class QColor;
class QPainter;
class QRectF;

namespace kestro {

// The highlight behind a row that the keyboard can highlight: the tint at
// 0.2 with a 1-pixel border inside its edge in the tint at 0.45, corners
// continuous at `radius`. Nothing at all when not highlighted. Hovering
// changes nothing.
void chatRowHighlight(QPainter& painter, const QRectF& rect, bool highlighted, bool hovered, double radius,
                      const QColor& tint);

// The size of such a row in a list at `z`: `width` wide, a 13-point medium
// name high with 5 above and below.
QSize chatListRowSize(double width, double z);

} // namespace kestro
