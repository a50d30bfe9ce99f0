#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace kestro {

// Rounded rectangles whose corners ease into the straight sides (the
// curvature grows from zero instead of jumping to 1/r as a circular arc
// does), so a corner of radius r begins about 1.53 r before the rectangle's
// corner. The radius shrinks to what the rectangle has room for.
namespace ContinuousCorners {

QPainterPath path(const QRectF& rect, double radius);
// Fills `rect` with the painter's brush and pen, like drawRoundedRect.
void draw(QPainter& painter, const QRectF& rect, double radius);

} // namespace ContinuousCorners

} // namespace kestro
