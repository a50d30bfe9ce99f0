/*
 * Splits translucent painting into horizontal bands, each a draw call of its own.
 * drawTranslucentRoundedRect() finds its shape in QPixmapCache, or draws and stores it, then sends
 * it through drawTranslucentPixmap() to be split the same way. As that cache is for the main
 * thread, so is the rounded form.
 */
#include "kit/TranslucentFill.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace kestro {

namespace {

constexpr double kBandDeviceRows = 32;

// Held to at least 1, so the bands never grow beyond 32 logical rows.
double deviceRatio(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

} // namespace

void fillTranslucent(QPainter& painter, const QRectF& area, const QColor& color) {
    // At a ratio of 2 a band is 16 high, and an area 40 high is filled as 16, 16 and 8.
    const double band = kBandDeviceRows / deviceRatio(painter);
    // The last band is cut at the bottom edge; bands must not overlap, or the colour would blend
    // twice there.
    for (double y = area.top(); y < area.bottom(); y += band)
        painter.fillRect(QRectF(area.left(), y, area.width(), std::min(band, area.bottom() - y)), color);
}

void drawTranslucentPixmap(QPainter& painter, const QRect& target, const QPixmap& pixmap, const QRectF& source) {
    if (target.isEmpty() || source.isEmpty())
        return;
    // Whole logical rows keep the seams on integer coordinates: a ratio of 1.5 gives 21. At least
    // 1, or the loop would not advance.
    const int rows = std::max(1, int(kBandDeviceRows / deviceRatio(painter)));
    // Source pixels per target row: for 80 onto 40 it is 2, so a band starting at row 32 reads
    // from 64.
    const double scale = source.height() / target.height();
    for (int y = 0; y < target.height(); y += rows) {
        const int h = std::min(rows, target.height() - y);
        painter.drawPixmap(QRect(target.x(), target.y() + y, target.width(), h), pixmap,
                           QRectF(source.x(), source.y() + y * scale, source.width(), h * scale));
    }
}

void drawTranslucentRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QPen& pen,
                                const QBrush& brush) {
    const QTransform transform = painter.transform();
    // The kept picture serves plain colours, solid lines and translations. The comparisons rely on
    // Qt's enum order, where no brush and a solid one come first, as do no transform and a
    // translation.
    if (rect.isEmpty() || transform.type() > QTransform::TxTranslate || brush.style() > Qt::SolidPattern ||
        (pen.style() != Qt::NoPen && pen.style() != Qt::SolidLine)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
        return;
    }
    // The shape in the painter's untransformed space, and the whole pixels
    // that hold it with its stroke.
    const QRectF shape = transform.mapRect(rect);
    // Half the stroke lies outside the shape: 10 × 10 at (0.5, 0.5) with a pen of 1 needs the 11 ×
    // 11 pixels from (0, 0).
    const double reach = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    const QRect bounds = shape.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    // Equal for shapes that differ by whole pixels, which lets them share a picture.
    const QPointF offset = shape.topLeft() - QPointF(bounds.topLeft());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    const auto colour = [](const QColor& c) { return QString::number(c.rgba64(), 16); };
    // A new input to the drawing below must join this key, or a picture made for another value
    // would be found.
    const QString key = QStringLiteral("kestro.roundedRect %1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(radius)
                            .arg(pen.style() == Qt::NoPen ? QStringLiteral("-") : colour(pen.color()))
                            .arg(pen.widthF())
                            .arg(brush.style() == Qt::NoBrush ? QStringLiteral("-") : colour(brush.color()))
                            .arg(dpr);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // Sized in device pixels, then given the ratio so that drawing uses logical units: 11 × 11
        // at a ratio of 2 is 22 × 22.
        picture = QPixmap((QSizeF(bounds.size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter shapePainter(&picture);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.setPen(pen);
        shapePainter.setBrush(brush);
        shapePainter.drawRoundedRect(QRectF(offset, shape.size()), radius, radius);
        // Painting has to end before the pixmap is shared with the cache.
        shapePainter.end();
        QPixmapCache::insert(key, picture);
    }
    painter.save();
    // `bounds` already includes the translation; keeping it would shift the picture twice.
    painter.setTransform(QTransform());
    drawTranslucentPixmap(painter, bounds, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
    painter.restore();
}

} // namespace kestro
