/*
 * Compares the glyph's outline point by point with a table on a 66 by 46 grid, then checks scaling
 * and centring in other rectangles.
 */
#include "shared/KestroGlyph.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {
QList<QPointF> vertices(const QPainterPath& path) {
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out << QPointF(path.elementAt(i));
    return out;
}
// Three closed outlines of 5, 4 and 5 points; each ends on its first point again.
const QList<QPointF> kGrid{{13.4, 0}, {38.4, 0}, {66, 46}, {41, 46}, {13.4, 0},
                           {15.3, 14}, {24.6, 29.5}, {6, 29.5}, {15.3, 14},
                           {3.6, 33.5}, {27, 33.5}, {30.6, 39.5}, {0, 39.5}, {3.6, 33.5}};
void expectNear(const QList<QPointF>& a, const QList<QPointF>& b) {
    // A size mismatch ends this helper before an index can run past the end; the calling test goes
    // on.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x(), b[i].x(), 1e-9) << i;
        EXPECT_NEAR(a[i].y(), b[i].y(), 1e-9) << i;
    }
}
} // namespace

TEST(KestroGlyph, GridRectangleGivesTheTableAndScalesUniformly) {
    EXPECT_DOUBLE_EQ(KestroGlyph::aspectRatio, 66.0 / 46.0);
    const QPainterPath grid = KestroGlyph().path(QRectF(0, 0, 66, 46));
    expectNear(vertices(grid), kGrid);
    QList<QPointF> doubled;
    for (const QPointF& p : kGrid)
        doubled << p * 2;
    expectNear(vertices(KestroGlyph().path(QRectF(0, 0, 132, 92))), doubled);
}

TEST(KestroGlyph, CentredWithEqualMargins) {
    const QRectF square = KestroGlyph().path(QRectF(0, 0, 100, 100)).boundingRect();
    EXPECT_NEAR(square.left(), 0, 1e-9);
    EXPECT_NEAR(square.right(), 100, 1e-9);
    // The width limits the scale to 100 / 66, so the height is about 69.7, half of it on each side
    // of 50.
    EXPECT_NEAR(square.top(), 50 - 23 * 100.0 / 66, 1e-9);
    EXPECT_NEAR(square.bottom(), 50 + 23 * 100.0 / 66, 1e-9);

    const QRectF wide = KestroGlyph().path(QRectF(10, 0, 200, 46)).boundingRect();
    // The height limits the scale to 1, so 66 of 200 are used and 67 stay free on each side.
    EXPECT_NEAR(wide.left() - 10, 210 - wide.right(), 1e-9);
    EXPECT_NEAR(wide.height(), 46, 1e-9);

    // No width means scale 0: the points all fall on the rectangle's centre.
    const QPainterPath empty = KestroGlyph().path(QRectF(0, 0, 0, 40));
    for (const QPointF& p : vertices(empty))
        EXPECT_EQ(p, QPointF(0, 20));
}
