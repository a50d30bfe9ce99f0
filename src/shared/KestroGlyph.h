#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

namespace kestro {

// The application's mark: three filled polygons on a 66 by 46 grid, scaled
// uniformly into the rectangle it is drawn in and centred there. Callers
// choose size, colour and placement.
class KestroGlyph {
public:
    static constexpr double aspectRatio = 66.0 / 46.0;

    // The mark's own colour, #C04638.
    static QColor color();
    // The ink of the mark where it stands on the mark colour itself, #F4F0EC.
    static QColor ink();
    // The colour to draw the mark in on a background: ink() on the mark
    // colour, else white or near-black, whichever contrasts more.
    static QColor ink(const QColor& background);

    // Three closed subpaths, built anew on every call.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace kestro
