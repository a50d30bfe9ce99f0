#include "console/views/PaneDropOverlay.h"

#include "console/ConsoleDropDelegates.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/ConsoleMotion.h"
#include "kit/SpringValue.h"
#include "kit/TranslucentFill.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kestro {

PaneDropOverlay::PaneDropOverlay(std::shared_ptr<ConsolePane> pane, std::shared_ptr<TerminalGroup> group,
                                 TerminalPanel& panel, QWidget* paneView)
    : QWidget(paneView), m_pane(std::move(pane)), m_group(std::move(group)), m_panel(&panel) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Drop beside ") + m_pane->label());
    paneView->installEventFilter(this);
    m_level = new SpringValue(this, ConsoleMotion::kDragResponse, ConsoleMotion::kDragDamping);
    m_side = new SpringValue(this, ConsoleMotion::kDragResponse, ConsoleMotion::kDragDamping);
    ConsoleDrag& drag = liveConsoleDrag();
    connect(&drag, &ConsoleDrag::itemChanged, this, &PaneDropOverlay::follow);
    connect(&drag, &ConsoleDrag::targetChanged, this, &PaneDropOverlay::followTarget);
    follow();
}

void PaneDropOverlay::follow() {
    const bool dragging = liveConsoleDrag().item().has_value();
    if (dragging) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(dragging);
    followTarget();
}

void PaneDropOverlay::followTarget() {
    const auto edge = dropEdge();
    if (!edge) {
        m_level->setTarget(0);
        return;
    }
    const double side = *edge == DropEdge::leading ? 0 : 1;
    // A highlight that comes in starts on its own side; one that shows
    // slides across.
    if (m_level->target() <= 0)
        m_side->jumpTo(side);
    else
        m_side->setTarget(side);
    m_level->setTarget(1);
}

double PaneDropOverlay::highlight() const { return m_level->value(); }

double PaneDropOverlay::side() const { return m_side->value(); }

std::optional<DropEdge> PaneDropOverlay::dropEdge() const {
    const auto& target = liveConsoleDrag().target();
    if (target && target->kind == ConsoleDrag::Target::Kind::pane && target->id == m_pane->id())
        return target->edge;
    return std::nullopt;
}

bool PaneDropOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool PaneDropOverlay::event(QEvent* event) {
    if (m_panel && deliverConsoleDrop(event, [this] {
            return PaneDropDelegate{liveConsoleDrag(), m_pane, m_group, *m_panel, static_cast<double>(width())};
        }))
        return true;
    return QWidget::event(event);
}

void PaneDropOverlay::paintEvent(QPaintEvent*) {
    const double level = std::clamp(m_level->value(), 0.0, 1.0);
    if (level <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(level);
    const QColor tint = ConsoleColors::tint(parentWidget() && parentWidget()->parentWidget()
                                                ? parentWidget()->parentWidget()
                                                : this);
    const double half = width() * 0.5;
    const double side = m_side->value();
    const QRectF area(half * side, 0, half, height());
    QColor wash = tint;
    wash.setAlphaF(0.1);
    fillTranslucent(painter, area, wash);
    // The bar runs along the half's outer edge.
    const QRectF bar(area.left() + (half - 3) * side, 8, 3, std::max(0, height() - 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(bar, 1.5, 1.5);
}

} // namespace kestro
