#include "kit/SeamHandle.h"

#include "kit/Motion.h"
#include "kit/SpringValue.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestro {

SeamHandle::SeamHandle(Qt::Orientation axis, const QString& motionLabel, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_drag(motionLabel) {
    // The widget's own cursor: it goes with the seam, even when the seam
    // disappears under the pointer.
    setCursor(axis == Qt::Vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
    m_hoverLevel = new SpringValue(this, 0.15);
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setTimerType(Qt::PreciseTimer);
    connect(m_frame, &QTimer::timeout, this, [this] {
        if (const auto waiting = std::exchange(m_waiting, std::nullopt))
            follow(*waiting);
    });
}

SeamHandle::~SeamHandle() = default;

double SeamHandle::along(const QMouseEvent* event) const {
    return m_axis == Qt::Vertical ? event->globalPosition().y() : event->globalPosition().x();
}

QColor SeamHandle::lineColour(const QColor& idle, const QColor& tint) const {
    const double a = activity();
    const auto mix = [a](double from, double to) { return from + (to - from) * a; };
    QColor colour;
    colour.setRgbF(float(mix(idle.redF(), tint.redF())), float(mix(idle.greenF(), tint.greenF())),
                   float(mix(idle.blueF(), tint.blueF())), float(mix(idle.alphaF(), tint.alphaF() * 0.6)));
    return colour;
}

double SeamHandle::activity() const { return m_drag.isDragging() ? 1.0 : m_hoverLevel->value(); }

void SeamHandle::setHovering(bool hovering) {
    m_hovering = hovering;
    m_hoverLevel->setTarget(hovering ? 1 : 0);
}

void SeamHandle::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void SeamHandle::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void SeamHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag.press(along(event));
}

void SeamHandle::mouseMoveEvent(QMouseEvent* event) {
    // A release the seam never saw (the system took the pointer) ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        stop();
        return;
    }
    const bool wasDragging = m_drag.isDragging();
    const auto step = m_drag.move(along(event), [this] { return fraction(); });
    if (!step)
        return;
    if (!wasDragging)
        update();
    if (const auto next = fractionFor(step->start, step->delta))
        follow(*next);
}

void SeamHandle::follow(double next) {
    // Pointers report faster than the screen shows. Each change lays out
    // and repaints both areas, and a second one within a frame only delays
    // the next frame.
    if (m_frame->isActive()) {
        m_waiting = next;
        return;
    }
    setFraction(next);
    if (!m_oncePerFrame)
        return;
    const QScreen* shown = screen();
    const double rate = shown && shown->refreshRate() > 0 ? shown->refreshRate() : 60;
    m_frame->start(std::max(1, int(std::floor(1000 / rate))));
}

void SeamHandle::mouseReleaseEvent(QMouseEvent*) { stop(); }

void SeamHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    stop();
    m_centring = true;
    setFraction(0.5);
    m_centring = false;
}

void SeamHandle::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void SeamHandle::cancelDrag() { stop(); }

void SeamHandle::stop() {
    // The last position lands before the drag's motion ends.
    m_frame->stop();
    if (const auto waiting = std::exchange(m_waiting, std::nullopt))
        setFraction(*waiting);
    if (m_drag.stop())
        update();
}

} // namespace kestro
