#include "app/shell/PanelDivider.h"

#include "console/TerminalPanel.h"
#include "kit/Motion.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestro {

PanelDivider::PanelDivider(TerminalPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
    setObjectName(QStringLiteral("panelDivider"));
    setAccessibleName(QStringLiteral("Resize editor and terminal"));
    setFixedHeight(kHeight);
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
}

PanelDivider::~PanelDivider() = default;

std::optional<double> PanelDivider::dragFraction(double start, double dy, double totalHeight) {
    if (!(totalHeight > 0))
        return std::nullopt;
    return std::min(std::max(start + dy / totalHeight, kMinimumFraction), kMaximumFraction);
}

void PanelDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = WindowAppearance::isDark(this);
    p.fillRect(rect(), Theme::Terminal::background().resolve(dark));
    if (isActive()) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.6);
        p.fillRect(QRect(0, 0, width(), 2), tint);
    } else {
        p.fillRect(QRect(0, 0, width(), 1), dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40));
    }
}

void PanelDivider::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void PanelDivider::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void PanelDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag.press(event->globalPosition().y());
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event) {
    const bool wasDragging = m_drag.isDragging();
    const auto step = m_drag.move(event->globalPosition().y(), [this] { return m_panel.editorFraction(); });
    if (!step)
        return;
    if (!wasDragging)
        update();
    if (const auto fraction = dragFraction(step->start, step->delta, m_totalHeight))
        m_panel.setEditorFraction(*fraction);
}

void PanelDivider::mouseReleaseEvent(QMouseEvent*) { stop(); }

void PanelDivider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    stop();
    withHeldMotion(MotionAnimation{320, QEasingCurve::OutCubic}, [this] { m_panel.setEditorFraction(0.5); });
}

void PanelDivider::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void PanelDivider::cancelDrag() { stop(); }

void PanelDivider::stop() {
    if (m_drag.stop())
        update();
}

} // namespace kestro
