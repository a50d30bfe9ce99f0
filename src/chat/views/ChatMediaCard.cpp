#include "chat/views/ChatMediaCard.h"

#include "chat/views/ChatStyle.h"
#include "kit/ContinuousCorners.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

namespace kestro::ChatMediaCard {

QPainterPath shape(const QRectF& rect) { return ContinuousCorners::path(rect, kRadius); }

void paintBorder(QPainter& painter, const QRectF& rect, const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ChatStyle::withAlpha(ChatStyle::separator(widget), 0.6 * ChatStyle::separator(widget).alphaF()));
    pen.setWidthF(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked half a pixel in, so the whole line lies inside the clip.
    painter.drawPath(ContinuousCorners::path(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5));
    painter.restore();
}

void maskToCard(QWidget* surface, const QRect& card) {
    const QRectF inner = QRectF(card).adjusted(1, 1, -1, -1);
    const QRegion outline(ContinuousCorners::path(inner, kRadius - 1).toFillPolygon().toPolygon());
    surface->setMask(outline.intersected(QRect(QPoint(0, 0), surface->size())));
}

} // namespace kestro::ChatMediaCard
