#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kestro {

// The application's mark: three filled polygons on a 66 by 46 grid, scaled
// uniformly into the rectangle it is drawn in and centred there. Callers
// choose size, colour and placement.
class KestroGlyph {
public:
    static constexpr double aspectRatio = 66.0 / 46.0;

    // Three closed subpaths, built anew on every call.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace kestro
