#include "kit/KestroMark.h"
#include "platform/ColorMath.h"
#include "spaces/SpaceTheme.h"
#include "spaces/views/Grain.h"
#include "spaces/views/HueSlider.h"
#include "spaces/views/SpaceBackdrop.h"
#include "spaces/views/SpaceIconView.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

namespace {

int alphaAt(const QImage& tile, int x, int y) { return qAlpha(tile.pixel(x, y)); }

// A grey whose relative luminance is `l`.
QColor greyOfLuminance(double l) {
    const double c = l <= 0.03928 / 12.92 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return QColor::fromRgbF(float(c), float(c), float(c));
}

} // namespace

TEST(Grain, TileIsTheFixedNoiseAtEachRoundedScale) {
    const QImage one = Grain::tile(1);
    ASSERT_EQ(one.size(), QSize(256, 256));
    EXPECT_EQ(one.devicePixelRatio(), 1.0);
    const int first[16] = {0, 10, 19, 0, 36, 0, 24, 0, 15, 13, 13, 0, 31, 0, 86, 0};
    const uchar* row = one.constScanLine(0);
    for (int x = 0; x < 16; ++x) {
        // Every pixel is (v, v, v, v): a white speck of opacity v.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(row[4 * x + c], first[x]) << "pixel " << x << " byte " << c;
    }
    int clear = 0, faint = 0, bright = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int v = alphaAt(one, x, y);
            if (v == 0)
                ++clear;
            else if (v >= 10 && v <= 39)
                ++faint;
            else if (v >= 60 && v <= 149)
                ++bright;
        }
    }
    EXPECT_EQ(clear, 35849);
    EXPECT_EQ(faint, 27027);
    EXPECT_EQ(bright, 2660);

    const struct {
        double scale;
        int pixels;
    } sizes[] = {{0.5, 256}, {1, 256}, {1.49, 256}, {1.5, 512}, {2, 512}, {2.5, 768}, {3, 768}};
    for (const auto& s : sizes) {
        const QImage t = Grain::tile(s.scale);
        EXPECT_EQ(t.width(), s.pixels) << s.scale;
        EXPECT_EQ(t.height(), s.pixels) << s.scale;
        // Always 256 logical pixels: repeated, never stretched.
        EXPECT_EQ(t.deviceIndependentSize(), QSizeF(256, 256)) << s.scale;
    }
    // The same tile for the same scale, in every process.
    EXPECT_EQ(Grain::tile(2).constBits(), Grain::tile(1.6).constBits());
    EXPECT_EQ(Grain::tile(2).pixel(3, 5), Grain::tile(2).pixel(3, 5));
}

TEST(Grain, StrengthFollowsTheAmountAndTheScheme) {
    EXPECT_DOUBLE_EQ(Grain::strength(0.4, false), 0.4);
    EXPECT_DOUBLE_EQ(Grain::strength(0.4, true), 0.36);

    // No grain at 0: the backdrop is its plain gradient.
    SpaceTheme flat;
    flat.grain = 0;
    flat.intensity = 0;
    SpaceBackdrop backdrop(flat);
    backdrop.setDark(true);
    backdrop.resize(300, 300);
    const QImage plain = backdrop.grab().toImage();
    SpaceTheme grainy = flat;
    grainy.grain = 1;
    SpaceBackdrop speckled(grainy);
    speckled.setDark(true);
    speckled.resize(300, 300);
    const QImage specks = speckled.grab().toImage();
    // Pixel (1, 0) of the tile is a speck; (0, 0) is clear.
    EXPECT_EQ(plain.pixel(0, 0), specks.pixel(0, 0));
    EXPECT_GT(qRed(specks.pixel(1, 0)), qRed(plain.pixel(1, 0)));
    // The tile repeats every 256 pixels.
    EXPECT_NE(specks.pixel(257, 0), plain.pixel(257, 0));
}

TEST(Grain, DrawsTheTileAtItsStrength) {
    // Over black, each speck shows at the tile's value times the strength.
    const QImage tile = Grain::tile(1);
    for (const double amount : {1.0, 0.5, 0.2}) {
        SCOPED_TRACE(amount);
        QImage canvas(300, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        Grain::paint(p, QRectF(canvas.rect()), amount, false);
        p.end();
        for (const int x : {1, 2, 3, 7, 100, 257}) {
            const int v = tile.pixelColor(x % 256, 5).alpha();
            EXPECT_NEAR(qRed(canvas.pixel(x, 5)), v * amount, 1.5) << x;
        }
    }
}

TEST(SpaceBackdrop, AChangeLeavesWhatAnOpaqueSiblingCoversAlone) {
    QWidget page;
    page.resize(400, 300);
    auto* backdrop = new SpaceBackdrop(SpaceTheme(), &page);
    backdrop->setGeometry(page.rect());
    auto* card = new QWidget(&page);
    card->setGeometry(100, 50, 200, 200);
    auto* label = new QWidget(&page); // see-through: repainted with it
    label->setGeometry(10, 10, 50, 20);
    EXPECT_EQ(backdrop->uncoveredRegion(), QRegion(page.rect()));
    card->setAttribute(Qt::WA_OpaquePaintEvent);
    card->setMask(QRegion(0, 10, 200, 190));
    page.show();
    const QRegion region = backdrop->uncoveredRegion();
    EXPECT_FALSE(region.contains(QPoint(200, 150)));
    EXPECT_TRUE(region.contains(QPoint(200, 55))); // outside the card's mask
    EXPECT_TRUE(region.contains(QPoint(20, 20)));
    card->hide();
    EXPECT_EQ(backdrop->uncoveredRegion(), QRegion(page.rect()));
}

TEST(SpaceBackdrop, GradientFollowsSchemeAndSpaceAndGlidesOnChange) {
    SpaceTheme space;
    const auto dark = SpaceBackdrop::look(space, true);
    EXPECT_EQ(dark.stops[0], space.frameColor(true, 0.05).toRgb());
    EXPECT_EQ(dark.stops[1], space.frameColor(true, 0).toRgb());
    EXPECT_EQ(dark.stops[2], space.frameColor(true, -0.03).toRgb());
    const auto light = SpaceBackdrop::look(space, false);
    EXPECT_EQ(light.stops[0], space.frameColor(false, 0.02).toRgb());
    EXPECT_EQ(light.stops[2], space.frameColor(false, -0.04).toRgb());
    EXPECT_DOUBLE_EQ(light.grain, 0.4);

    SpaceBackdrop backdrop(space);
    backdrop.setDark(true);
    EXPECT_EQ(backdrop.shown(), dark);
    backdrop.setDark(false);
    EXPECT_EQ(backdrop.shown(), light); // a scheme switch jumps

    SpaceTheme mint = space;
    mint.color = SpaceColor::mint;
    backdrop.setSpace(mint);
    EXPECT_TRUE(backdrop.isAnimating());
    EXPECT_EQ(backdrop.shown(), light); // still where it was
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backdrop.isAnimating(); }, 10000));
    EXPECT_EQ(backdrop.shown(), SpaceBackdrop::look(mint, false));
}

TEST(SpaceIconView, InkPicksTheHigherContrast) {
    EXPECT_EQ(SpaceIconView::ink(greyOfLuminance(0.3)), QColor::fromRgb(29, 29, 31));
    EXPECT_EQ(SpaceIconView::ink(greyOfLuminance(0.1)), QColor(Qt::white));
    // The crossover lies at L ≈ 0.2056, where lighter tiles take the dark ink.
    EXPECT_EQ(SpaceIconView::ink(greyOfLuminance(0.2050)), QColor(Qt::white));
    EXPECT_EQ(SpaceIconView::ink(greyOfLuminance(0.2062)), QColor::fromRgb(29, 29, 31));
    // A colour without an sRGB form counts as black.
    EXPECT_EQ(SpaceIconView::ink(QColor()), QColor(Qt::white));
}

TEST(SpaceIconView, DrawsEachKindOnItsTile) {
    const QColor lemon = QColor::fromRgb(217, 178, 50);
    const auto render = [&](const SpaceIcon& icon, double size = 44) {
        QImage image(static_cast<int>(size), static_cast<int>(size), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        SpaceIconView::paint(p, QPointF(0, 0), size, icon, lemon, QStringLiteral("web app"));
        return image;
    };
    const auto inkPixels = [](const QImage& image, const QColor& ink) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == ink)
                    ++n;
        return n;
    };
    const QColor dark = QColor::fromRgb(29, 29, 31); // lemon is light

    const QImage known = render(SpaceIcon::symbol(QStringLiteral("star.fill")));
    EXPECT_EQ(known.pixelColor(22, 2), lemon); // the tile
    EXPECT_GT(inkPixels(known, dark), 20);
    // An unknown symbol leaves the tile bare, with no fallback glyph.
    const QImage unknown = render(SpaceIcon::symbol(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(inkPixels(unknown, dark), 0);
    EXPECT_EQ(unknown.pixelColor(22, 22), lemon);

    EXPECT_GT(inkPixels(render(SpaceIcon::monogram()), dark), 5);

    // The emoji stands on the colour at 22 %.
    const QImage emoji = render(SpaceIcon::emoji(QStringLiteral("🚀")));
    EXPECT_NEAR(qAlpha(emoji.pixel(22, 2)), 0.22 * 255, 1.5);

    // The mark is the mark's own square, with the mark's ink.
    const QImage mark = render(SpaceIcon::mark());
    QImage own(44, 44, QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    {
        QPainter p(&own);
        KestroMark::paint(p, QRectF(0, 0, 44, 44), lemon);
    }
    EXPECT_EQ(mark, own);
}

TEST(HueSlider, ThumbPointerStepsAndAccessibility) {
    EXPECT_DOUBLE_EQ(HueSlider::thumbX(200, 0.5), 91);
    EXPECT_DOUBLE_EQ(HueSlider::thumbX(200, 0.999), 182);
    EXPECT_DOUBLE_EQ(HueSlider::thumbX(200, 0.01), 0);

    HueSlider slider;
    slider.resize(200, HueSlider::kHeight);
    slider.show();
    ASSERT_TRUE(test::waitExposed(&slider));
    QSignalSpy edits(&slider, &HueSlider::hueEdited);
    const struct {
        int x;
        double hue;
    } clicks[] = {{0, 0}, {100, 0.5}, {199, 0.995}};
    for (const auto& c : clicks) {
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(c.x, 11));
        EXPECT_DOUBLE_EQ(slider.hue(), c.hue) << c.x;
    }
    // A drag past either end stays on the strip, never reaching 1.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 11));
    QMouseEvent beyond(QEvent::MouseMove, QPointF(260, 11), slider.mapToGlobal(QPointF(260, 11)), Qt::NoButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &beyond);
    EXPECT_DOUBLE_EQ(slider.hue(), HueSlider::kMaximum);
    QMouseEvent before(QEvent::MouseMove, QPointF(-40, 11), slider.mapToGlobal(QPointF(-40, 11)), Qt::NoButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &before);
    EXPECT_DOUBLE_EQ(slider.hue(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 11));
    EXPECT_EQ(edits.size(), 6);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    EXPECT_EQ(a->text(QAccessible::Name), "Hue");
    ASSERT_NE(a->valueInterface(), nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    slider.setHue(0.5);
    EXPECT_EQ(a->text(QAccessible::Value), "180 degrees");
    slider.setHue(0.999);
    EXPECT_EQ(a->text(QAccessible::Value), "359 degrees");
    slider.setHue(0.99);
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider.hue(), 0.999);
    slider.setHue(0.01);
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(slider.hue(), 0);
    EXPECT_DOUBLE_EQ(edits.constLast().at(0).toDouble(), 0);

    EXPECT_DOUBLE_EQ(slider.thumbBorder(), 1.5);
    slider.setCustom(true);
    EXPECT_DOUBLE_EQ(slider.thumbBorder(), 2.5);
}
