/*
 * Supplies the mark's outline and the colours to fill it with. The outline is fixed in grid units
 * and mapped to the target rectangle on request, so nothing is stored between calls.
 */
#include "shared/KestroGlyph.h"

#include "platform/ColorMath.h"

#include <cmath>

#include <algorithm>
#include <array>

namespace kestro {

namespace {

QColor hex(unsigned rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

} // namespace

QColor KestroGlyph::color() { return hex(0xC04638); }
QColor KestroGlyph::ink() { return hex(0xF4F0EC); }

QColor KestroGlyph::ink(const QColor& background) {
    const QColor markColor = color();
    if (background.isValid()) {
        const QColor bg = background.toRgb();
        // The tolerance of 0.01 is about two and a half steps of an 8-bit channel, which absorbs
        // rounding from colour conversions.
        if (std::abs(bg.redF() - markColor.redF()) < 0.01 && std::abs(bg.greenF() - markColor.greenF()) < 0.01 &&
            std::abs(bg.blueF() - markColor.blueF()) < 0.01)
            return ink();
    }
    const double l = ColorMath::relativeLuminance(background) + 0.05;
    // Compares the contrast ratios of white and near-black on the background. They meet at a
    // luminance of about 0.206: darker backgrounds get white, lighter ones near-black.
    return 1.05 / l >= l / (0.0122 + 0.05) ? QColor(Qt::white) : hex(0x1D1D1F);
}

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
    // The tighter side sets the scale. A rectangle of 132 by 46 at the origin gives min(2, 1) = 1
    // and starts the mark at x 66 - 33 = 33.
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
