#include "kit/FontSize.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace kestro;

TEST(FontSize, ALogicalPixelSizeIsTheSameOnEveryDpi) {
    struct Case {
        double pixels;
        double dpi;
        double points;
    };
    const Case cases[] = {
        {13, 96, 9.75}, {12.5, 96, 9.375}, {28, 96, 21}, {11, 96, 8.25},
        {13, 144, 6.5}, {12.5, 144, 6.25}, {28, 144, 14}, {11, 144, 5.5},
        {13, 0, 9.75}, // no screen: as 96
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels << " px at " << c.dpi);
        const double points = FontSize::pointSize(c.pixels, c.dpi);
        EXPECT_DOUBLE_EQ(points, c.points);
        if (c.dpi > 0) {
            EXPECT_DOUBLE_EQ(points * c.dpi / 72.0, c.pixels); // back to pixels
        }
    }
}

TEST(FontSize, SizedFontsDrawTheirPixels) {
    const QFont font = FontSize::sized(QFont(), 20);
    // The offscreen screen is 96 DPI (and at most 1 px off after hinting).
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 20, 1);
}
