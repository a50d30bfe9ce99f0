#include "kit/TranslucentFill.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace kestro;

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

QImage canvas(qreal dpr = 1) {
    QImage image(QSize(300, 800) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(30, 30, 30));
    return image;
}

// Runs `paint` while every thread of the global pool is held, and answers
// whether it finished on its own (true) or only once the pool was let go.
bool finishesWithThePoolHeld(const std::function<void()>& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore started, gate;
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            gate.acquire();
        });
    started.acquire(threads);
    QSemaphore painted;
    std::atomic<bool> letGo{false};
    std::thread watchdog([&] {
        if (!painted.tryAcquire(1, 3000))
            letGo = true;
        gate.release(threads);
    });
    paint();
    const bool onItsOwn = !letGo;
    painted.release();
    watchdog.join();
    pool->waitForDone();
    return onItsOwn;
}

} // namespace

TEST(TranslucentFill, TranslucentShapesAreBlendedWithoutWaitingForThePool) {
    QImage image = canvas();
    // A clip with a hole, as a widget's dirty region minus an opaque child.
    const QRegion clip = QRegion(image.rect()).subtracted(QRegion(20, 20, 260, 700));
    QPixmap line(2, 760);
    line.fill(QColor(255, 255, 255, 15));
    const QRectF capsule(0.5, 0.5, 127, 23);
    const QPen pen(QColor(255, 255, 255, 40), 1);
    const QColor fill(60, 60, 64, 190);

    // Drawn directly, Qt splits these across the pool and waits; where it
    // does not, there is nothing to guard against.
    if (finishesWithThePoolHeld([&] {
            QPainter p(&image);
            p.setClipRegion(clip);
            p.drawPixmap(QRect(0, 20, 2, 700), line, QRectF(0, 0, 2, 700));
            p.fillRect(QRect(0, 0, 300, 800), QColor(0, 0, 0, 60));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(pen);
            p.setBrush(fill);
            p.drawRoundedRect(capsule, 11.5, 11.5);
        }))
        GTEST_SKIP() << "this Qt blends on the painting thread";

    // A shape's picture is drawn by Qt the first time; after that it is
    // only copied, in bands, also when it is tall.
    const QRectF tall(10.5, 30.5, 200, 400);
    {
        QPainter p(&image);
        drawTranslucentRoundedRect(p, capsule, 11.5, pen, fill);
        drawTranslucentRoundedRect(p, tall, 12, pen, fill);
    }
    EXPECT_TRUE(finishesWithThePoolHeld([&] {
        QPainter p(&image);
        p.setClipRegion(clip);
        drawTranslucentPixmap(p, QRect(0, 20, 2, 700), line, QRectF(0, 0, 2, 700));
        // Across the hole, two clip rectangles share each row.
        fillTranslucent(p, QRectF(0, 0, 300, 800), QColor(0, 0, 0, 60));
        drawTranslucentRoundedRect(p, capsule, 11.5, pen, fill);
        drawTranslucentRoundedRect(p, tall, 12, pen, fill);
    }));
}

TEST(TranslucentFill, DrawsWhatQtWouldDraw) {
    struct Case {
        const char* name;
        QRectF rect;
        double radius;
        QPen pen;
        QColor fill;
        QPointF translation;
        qreal opacity;
        qreal dpr;
    };
    const QPen faint(QColor(255, 255, 255, 40), 1);
    const Case cases[] = {
        {"pill on half pixels", QRectF(0.5, 0.5, 127, 23), 11.5, faint, QColor(60, 60, 64, 190), {}, 1, 1},
        {"no stroke, translated by a fraction", QRectF(0.5, 0.5, 173, 27), 13.5, Qt::NoPen, QColor(80, 160, 255, 46),
         QPointF(10.25, 33.5), 1, 1},
        {"faded", QRectF(4, 6, 60, 16), 8, Qt::NoPen, QColor(255, 255, 255, 30), QPointF(3, 2), 0.6, 1},
        {"wide stroke, tall", QRectF(20.5, 40.5, 200, 300), 12, QPen(QColor(0, 0, 0, 120), 3),
         QColor(250, 250, 252, 200), {}, 1, 1},
        {"scale 2", QRectF(0.5, 0.5, 127, 23), 11.5, faint, QColor(60, 60, 64, 190), QPointF(5, 7), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected = canvas(c.dpr), actual = canvas(c.dpr);
        {
            QPainter p(&expected);
            p.translate(c.translation);
            p.setOpacity(c.opacity);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(c.pen);
            p.setBrush(c.fill);
            p.drawRoundedRect(c.rect, c.radius, c.radius);
        }
        for (int twice = 0; twice < 2; ++twice) {
            actual = canvas(c.dpr);
            QPainter p(&actual);
            p.translate(c.translation);
            p.setOpacity(c.opacity);
            drawTranslucentRoundedRect(p, c.rect, c.radius, c.pen, c.fill);
        }
        EXPECT_LE(largestDifference(expected, actual), 2);
    }

    // A picture drawn in bands is the picture drawn whole, at either scale.
    for (const qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QPixmap picture(QSize(40, 600) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            QLinearGradient ramp(0, 0, 0, 600);
            ramp.setColorAt(0, QColor(255, 0, 0, 40));
            ramp.setColorAt(1, QColor(0, 0, 255, 220));
            p.fillRect(QRect(0, 0, 40, 600), ramp);
        }
        QImage expected = canvas(dpr), actual = canvas(dpr);
        const QRectF source(0, 10 * dpr, 40 * dpr, 500 * dpr);
        QPainter(&expected).drawPixmap(QRect(7, 50, 40, 500), picture, source);
        {
            QPainter p(&actual);
            drawTranslucentPixmap(p, QRect(7, 50, 40, 500), picture, source);
        }
        EXPECT_EQ(largestDifference(expected, actual), 0);
    }
}
