#include "kit/ScaleEffect.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace kestro {

ScaleEffect::ScaleEffect(QPointF anchor, QObject* parent) : QGraphicsEffect(parent), m_anchor(anchor) {
    // The view it is made for: what changes its look comes through its events.
    if (auto* view = qobject_cast<QWidget*>(parent))
        view->installEventFilter(this);
}

void ScaleEffect::refresh(const QWidget* changed) {
    for (const QWidget* w = changed; w; w = w->parentWidget())
        if (auto* effect = dynamic_cast<ScaleEffect*>(w->graphicsEffect()); effect && !effect->m_picture.isNull()) {
            effect->forgetPicture();
            effect->update();
        }
}

void ScaleEffect::setKeepsPicture(bool keeps) {
    m_keepsPicture = keeps;
    forgetPicture();
}

void ScaleEffect::forgetPicture() { m_picture = QPixmap(); }

void ScaleEffect::sourceChanged(ChangeFlags) { forgetPicture(); }

bool ScaleEffect::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        forgetPicture();
        break;
    default:
        break;
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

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
    if (m_scale == 1 && m_opacity >= 1 && m_offset.isNull()) {
        forgetPicture();
        drawSource(painter);
        return;
    }
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (!m_keepsPicture || m_picture.isNull() || m_pictureSize != bounds.size().toSize() ||
        m_picture.devicePixelRatio() != ratio) {
        m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_pictureOffset, QGraphicsEffect::NoPad);
        m_pictureSize = bounds.size().toSize();
    }
    const QPoint offset = m_pictureOffset;
    const QPixmap& pixmap = m_picture;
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
