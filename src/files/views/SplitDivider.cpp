#include "files/views/SplitDivider.h"

#include "app/Workspace.h"
#include "kit/Motion.h"
#include "kit/Shades.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestro {

SplitDivider::SplitDivider(Workspace& workspace, QWidget* parent) : QWidget(parent), m_workspace(workspace) {
    setObjectName(QStringLiteral("splitDivider"));
    setAccessibleName(QStringLiteral("Resize split view"));
    setFixedWidth(kWidth);
    // The widget's own cursor: it goes with the seam, even when the seam
    // disappears under the pointer.
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
    // Moves without a button reach the seam too: they end a drag whose
    // release went elsewhere.
    setMouseTracking(true);
}

SplitDivider::~SplitDivider() = default;

std::optional<double> SplitDivider::dragFraction(double start, double dx, double totalWidth) {
    if (!(totalWidth > 0))
        return std::nullopt;
    return start + dx / totalWidth;
}

void SplitDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
    if (isActive()) {
        QColor tint = Shades::tint(this);
        tint.setAlphaF(0.6);
        p.fillRect(QRectF((width() - 2) / 2.0, 0, 2, height()), tint);
    } else {
        p.fillRect(QRectF((width() - 1) / 2.0, 0, 1, height()), Shades::separator(this));
    }
}

void SplitDivider::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void SplitDivider::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void SplitDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag.press(event->globalPosition().x());
}

void SplitDivider::mouseMoveEvent(QMouseEvent* event) {
    // A release the seam never saw (the system took the pointer) ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        stop();
        return;
    }
    const bool wasDragging = m_drag.isDragging();
    const auto step = m_drag.move(event->globalPosition().x(), [this] { return m_workspace.splitFraction(); });
    if (!step)
        return;
    if (!wasDragging)
        update();
    if (const auto fraction = dragFraction(step->start, step->delta, m_totalWidth))
        m_workspace.setSplitFraction(*fraction);
}

void SplitDivider::mouseReleaseEvent(QMouseEvent*) { stop(); }

void SplitDivider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    stop();
    withHeldMotion(MotionAnimation{320, QEasingCurve::OutCubic}, [this] { m_workspace.setSplitFraction(0.5); });
}

void SplitDivider::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

bool SplitDivider::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate)
        stop();
    return QWidget::event(event);
}

void SplitDivider::cancelDrag() { stop(); }

void SplitDivider::stop() {
    if (m_drag.stop())
        update();
}

} // namespace kestro
