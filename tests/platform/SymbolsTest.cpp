#include "platform/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace kestro;

namespace {
QImage draw(const QString& name, const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Symbols::paint(p, QRectF(8, 8, 48, 48), name, color);
    return image;
}
int inked(const QImage& image, QRgb* sample) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++n;
                *sample = image.pixel(x, y);
            }
    return n;
}
} // namespace

TEST(Symbols, EveryMappedNameHasABundledFile) {
    ASSERT_GE(Symbols::names().size(), 24);
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFile::exists(Symbols::file(name)));
        EXPECT_NE(Symbols::file(name), Symbols::fallbackFile());
    }
    EXPECT_TRUE(QFile::exists(Symbols::fallbackFile()));
}

TEST(Symbols, UnknownNamesDrawTheFallbackInTheGivenColour) {
    EXPECT_FALSE(Symbols::contains("no.such.symbol"));
    EXPECT_EQ(Symbols::file("no.such.symbol"), Symbols::fallbackFile());
    QRgb sample = 0;
    EXPECT_GT(inked(draw("no.such.symbol", Qt::red), &sample), 0);
    EXPECT_EQ(sample, qRgb(255, 0, 0));
    EXPECT_GT(inked(draw("star.fill", Qt::blue), &sample), 500);
    EXPECT_EQ(sample, qRgb(0, 0, 255));
}

TEST(Symbols, RepeatedDrawsFollowTheColourAndThePixelRatio) {
    QRgb sample = 0;
    const int once = inked(draw("star.fill", Qt::red), &sample);
    EXPECT_EQ(sample, qRgb(255, 0, 0));
    EXPECT_EQ(inked(draw("star.fill", Qt::green), &sample), once);
    EXPECT_EQ(sample, qRgb(0, 255, 0));

    // The same rectangle on a device with twice the pixels is drawn as a
    // rectangle twice the size would be, not as the smaller image scaled up.
    auto canvas = [](qreal ratio) {
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    QImage sharp = canvas(2);
    {
        QPainter p(&sharp);
        Symbols::paint(p, QRectF(8, 8, 48, 48), "star.fill", Qt::red);
    }
    QImage large = canvas(1);
    {
        QPainter p(&large);
        Symbols::paint(p, QRectF(16, 16, 96, 96), "star.fill", Qt::red);
    }
    sharp.setDevicePixelRatio(1);
    EXPECT_TRUE(sharp == large);
}

// A symbol's icon is drawn for the size and pixel ratio it is shown at: a
// button's 20-point icon on a screen of 1.5 or 2 pixels to the point is as
// sharp as the symbol drawn there, not a smaller picture scaled up.
TEST(Symbols, IconsAreSharpAtEveryPixelRatio) {
    const QIcon icon = Symbols::icon("play.fill", Qt::black, 0.125);
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        const QPixmap shown = icon.pixmap(QSize(20, 20), ratio);
        EXPECT_EQ(shown.size(), QSize(20, 20) * ratio) << ratio;
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        QImage direct(QSize(20, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(ratio);
        direct.fill(Qt::transparent);
        {
            QPainter p(&direct);
            Symbols::paint(p, QRectF(2.5, 2.5, 15, 15), "play.fill", Qt::black);
        }
        // The same coverage, but for the last bit of smoothing.
        const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int apart = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x)
                apart = std::max(apart, std::abs(qAlpha(image.pixel(x, y)) - qAlpha(direct.pixel(x, y))));
        EXPECT_LE(apart, 8) << ratio;
    }
}
