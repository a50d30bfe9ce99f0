#include "shared/KestroGlyph.h"

#include <algorithm>
#include <array>

namespace kestro {

namespace {

using Piece = std::array<QPointF, 4>;

struct Polygon {
    int count;
    Piece points;
};

// Grid units, x to the right and y downward from the top-left corner.
constexpr std::array<Polygon, 3> kPieces{{
    {4, {{{13.4, 0}, {38.4, 0}, {66, 46}, {41, 46}}}},     // slanted bar
    {3, {{{15.3, 14}, {24.6, 29.5}, {6, 29.5}, {}}}},      // triangle
    {4, {{{3.6, 33.5}, {27, 33.5}, {30.6, 39.5}, {0, 39.5}}}}, // foot
}};

} // namespace

QPainterPath KestroGlyph::path(const QRectF& rect) const {
    const double s = std::min(rect.width() / 66.0, rect.height() / 46.0);
    const QPointF origin(rect.center().x() - 33.0 * s, rect.center().y() - 23.0 * s);
    QPainterPath path;
    for (const Polygon& piece : kPieces) {
        path.moveTo(origin + piece.points[0] * s);
        for (int i = 1; i < piece.count; ++i)
            path.lineTo(origin + piece.points[i] * s);
        path.closeSubpath();
    }
    return path;
}

} // namespace kestro
