#include "kit/NinePatch.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kestro;

namespace {

// A soft shadow with rounded corners: ten rings, each a little larger and
// fainter, as windows and cards draw theirs.
void shadowRings(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 10; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 8 * (11 - i)));
        p.drawRoundedRect(r.adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6), 12 + i * 0.6, 12 + i * 0.6);
    }
    p.setBrush(QColor(200, 40, 40, 90));
    p.drawRoundedRect(r, 12, 12);
}

QImage patchCanvas(qreal dpr) {
    QImage image(QSize(420, 300) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(240, 240, 240));
    return image;
}

// The largest difference of any channel, outside `skipped` (device pixels).
int differenceOutside(const QImage& a, const QImage& b, const QRect& skipped = {}) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (skipped.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

// Pieced together, the picture is the one drawn whole, at any scale, but
// for its middle, which is left out.
TEST(NinePatch, PaintsWhatTheWholeDrawingPaints) {
    const QRect rect(30, 20, 350, 240);
    for (const qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QImage whole = patchCanvas(dpr), pieced = patchCanvas(dpr);
        {
            QPainter p(&whole);
            shadowRings(p, rect);
        }
        NinePatch patch(7, 13, shadowRings);
        {
            QPainter p(&pieced);
            patch.paint(p, rect, QRegion(0, 0, 420, 300));
        }
        const QRect middle = rect.adjusted(13, 13, -13, -13);
        const QRect middleDevice(middle.topLeft() * dpr, middle.size() * dpr);
        // (Layers blended into the picture first round a little differently.)
        EXPECT_LE(differenceOutside(whole, pieced, middleDevice), 2);
        // The middle is left as it was.
        EXPECT_EQ(pieced.pixel(middleDevice.center()), QColor(240, 240, 240).rgb());
    }
}

// Only what the clip holds is painted; a rectangle too small for the pieces
// is drawn whole, within the clip.
TEST(NinePatch, KeepsToTheClipAtEverySize) {
    NinePatch patch(7, 13, shadowRings);
    for (const QRect& rect : {QRect(30, 20, 350, 240), QRect(40, 20, 20, 20)}) {
        SCOPED_TRACE(rect.width());
        QImage image = patchCanvas(1);
        const QRegion clip(0, 0, 420, 30);
        {
            QPainter p(&image);
            patch.paint(p, rect, clip);
        }
        QImage whole = patchCanvas(1);
        {
            QPainter p(&whole);
            p.setClipRegion(clip);
            shadowRings(p, rect);
        }
        EXPECT_LE(differenceOutside(whole, image, rect.adjusted(13, 13, -13, -13)), 2);
        EXPECT_EQ(image.pixel(rect.left() + 1, 40), QColor(240, 240, 240).rgb());
    }
}
