#include "kit/ScaleEffect.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace kestro {

ScaleEffect::ScaleEffect(QPointF anchor, QObject* parent) : QGraphicsEffect(parent), m_anchor(anchor) {}

void ScaleEffect::setScale(double scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateBoundingRect();
    update();
}

void ScaleEffect::setOpacity(double opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void ScaleEffect::setOffset(QPointF offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    updateBoundingRect();
    update();
}

QRectF ScaleEffect::boundingRectFor(const QRectF& rect) const {
    QRectF bounds = rect;
    if (m_scale > 1) {
        const QPointF at(rect.left() + rect.width() * m_anchor.x(), rect.top() + rect.height() * m_anchor.y());
        const QRectF grown((rect.topLeft() - at) * m_scale + at, rect.size() * m_scale);
        bounds = bounds.united(grown.toAlignedRect());
    }
    if (!m_offset.isNull())
        bounds = bounds.united(bounds.translated(m_offset).toAlignedRect());
    return bounds;
}

void ScaleEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF at(bounds.left() + bounds.width() * m_anchor.x(), bounds.top() + bounds.height() * m_anchor.y());
    painter->save();
    painter->setOpacity(painter->opacity() * std::clamp(m_opacity, 0.0, 1.0));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(at + m_offset);
    painter->scale(m_scale, m_scale);
    painter->translate(-at);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace kestro
