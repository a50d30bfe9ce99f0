#include "kit/ContinuousCorners.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace kestro;

TEST(ContinuousCorners, FillsTheRectangleButEasesIntoEachCorner) {
    const QRectF rect(10, 20, 100, 60);
    const double r = 10;
    const QPainterPath path = ContinuousCorners::path(rect, r);
    EXPECT_EQ(path.boundingRect(), rect);
    EXPECT_TRUE(path.contains(rect.center()));
    // Every corner is rounded the same way: the corner itself is cut away,
    // the diagonal meets the curve about 0.29 r in (as a circular corner's
    // would) and the sides run straight up to 1.53 r from the corner.
    const QPointF inward[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(path.contains(corners[i] + inward[i] * 0.25 * r));
        EXPECT_TRUE(path.contains(corners[i] + inward[i] * 0.33 * r));
        EXPECT_TRUE(path.contains(corners[i] + QPointF(inward[i].x() * 1.6 * r, inward[i].y() * 0.1)));
        EXPECT_TRUE(path.contains(corners[i] + QPointF(inward[i].x() * 0.1, inward[i].y() * 1.6 * r)));
        EXPECT_FALSE(path.contains(corners[i] + QPointF(inward[i].x() * 0.6 * r, inward[i].y() * 0.05 * r)));
    }
    // A radius too large for the rectangle shrinks rather than crossing
    // itself; none leaves the plain rectangle.
    const QPainterPath capped = ContinuousCorners::path(QRectF(0, 0, 30, 20), 50);
    EXPECT_EQ(capped.boundingRect(), QRectF(0, 0, 30, 20));
    EXPECT_TRUE(capped.contains(QPointF(15, 10)));
    EXPECT_EQ(ContinuousCorners::path(QRectF(0, 0, 30, 20), 0).boundingRect(), QRectF(0, 0, 30, 20));
    EXPECT_TRUE(ContinuousCorners::path(QRectF(), 5).isEmpty());
}
