/*
 * Checks colour arithmetic on single values, then whole icons by rendering them and sampling
 * pixels. Each icon test picks an accent, renders at a fixed size and compares samples with the
 * expected colour within a small tolerance. The sampled positions hold only for that size and the
 * plate's layout.
 */
#include "spaces/AppIconArt.h"
#include "platform/ColorMath.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {
// Sums the three channel differences, from 0 for equal colours to 765 for black against white;
// alpha does not count.
int distance(QRgb a, const QColor& b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}
} // namespace

TEST(ColorMath, LighterClampsAndHexStringCutsTowardZero) {
    const QColor bright = QColor::fromHsvF(0.5f, 0.5f, 0.95f);
    EXPECT_FLOAT_EQ(ColorMath::lighter(bright, 0.12).valueF(), 1.0f);
    // The amount is added, not scaled: 0.05 - 0.12 is -0.07, which clamps to 0, while 0.05 * 0.88
    // would leave 0.044.
    EXPECT_FLOAT_EQ(ColorMath::lighter(QColor::fromHsvF(0.5f, 0.5f, 0.05f), -0.12).valueF(), 0.0f);
    EXPECT_NEAR(ColorMath::lighter(bright, -0.12).hsvHueF(), 0.5, 1e-3);
    EXPECT_EQ(ColorMath::hexString(QColor(Qt::red)), "FF0000");
    // 0.999 * 255 is 254.7 and 0.5 * 255 is 127.5: cut, they give FE and 7F; rounded, FF and 80.
    EXPECT_EQ(ColorMath::hexString(QColor::fromRgbF(0.999f, 0.0f, 0.5f)), "FE007F");
    EXPECT_EQ(ColorMath::hexString(QColor()), "000000");
    EXPECT_EQ(ColorMath::hexString(QColor::fromRgb(20, 124, 163)), "147CA3");
}

TEST(AppIconArt, InkFollowsContrast) {
    const QColor dark = QColor::fromRgb(29, 29, 31);
    const float mid = 0.7354f; // relative luminance 0.5
    EXPECT_EQ(AppIconArt::ink(QColor::fromRgbF(mid, mid, mid)), dark);
    EXPECT_EQ(AppIconArt::ink(Qt::black), QColor(Qt::white));
    EXPECT_EQ(AppIconArt::ink(Qt::white), dark);
}

TEST(AppIconArt, PlateShadowAndMarkInk) {
    const QColor brand = QColor::fromRgb(192, 70, 56);
    const QImage image = AppIconArt(brand, {AppIconArt::GlyphKind::Mark, {}}).render(1024);
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 0);                       // outside the plate and its shadow
    EXPECT_LE(distance(image.pixel(200, 512), brand), 6);          // the gradient's middle stop is the accent
    EXPECT_GT(qAlpha(image.pixel(512, 930)), 0);                   // the shadow falls below the plate
    EXPECT_LT(qAlpha(image.pixel(512, 930)), 255 * 0.28 + 1);
    EXPECT_LE(distance(image.pixel(570, 512), QColor::fromRgb(244, 240, 236)), 3); // the brand's own mark ink

    const QColor sky = QColor::fromRgb(74, 155, 214);
    const QImage onSky = AppIconArt(sky, {AppIconArt::GlyphKind::Mark, {}}).render(1024);
    // Any accent but the brand's is expected to take its mark colour from ink().
    EXPECT_LE(distance(onSky.pixel(570, 512), AppIconArt::ink(sky)), 3);
    // The top of the plate is lighter than its bottom.
    EXPECT_GT(qGray(onSky.pixel(512, 110)), qGray(onSky.pixel(512, 914)));
}

TEST(AppIconArt, MonogramAndSymbolAreDrawnInTheInk) {
    const QColor black(Qt::black);
    for (const AppIconArt::Glyph& glyph : {AppIconArt::Glyph{AppIconArt::GlyphKind::Monogram, "WW"},
                                           AppIconArt::Glyph{AppIconArt::GlyphKind::Symbol, "cube.fill"}}) {
        const QImage image = AppIconArt(black, glyph).render(256);
        // Ink on black is white, so near-white pixels in this central square come from the glyph;
        // a glyph that drew nothing would fail the count.
        int white = 0;
        for (int y = 64; y < 192; ++y)
            for (int x = 64; x < 192; ++x)
                white += distance(image.pixel(x, y), Qt::white) < 30;
        EXPECT_GT(white, 400) << glyph.text.toStdString();
    }
}
