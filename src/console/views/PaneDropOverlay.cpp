#include "console/views/PaneDropOverlay.h"

#include "console/ConsoleDropDelegates.h"
#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "kit/TranslucentFill.h"

#include <QEvent>
#include <QPainter>

namespace kestro {

PaneDropOverlay::PaneDropOverlay(std::shared_ptr<ConsolePane> pane, std::shared_ptr<TerminalGroup> group,
                                 TerminalPanel& panel, QWidget* paneView)
    : QWidget(paneView), m_pane(std::move(pane)), m_group(std::move(group)), m_panel(&panel) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Drop beside ") + m_pane->label());
    paneView->installEventFilter(this);
    ConsoleDrag& drag = liveConsoleDrag();
    connect(&drag, &ConsoleDrag::itemChanged, this, &PaneDropOverlay::follow);
    connect(&drag, &ConsoleDrag::targetChanged, this, qOverload<>(&QWidget::update));
    follow();
}

void PaneDropOverlay::follow() {
    const bool dragging = liveConsoleDrag().item().has_value();
    if (dragging) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(dragging);
}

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
    const auto edge = dropEdge();
    if (!edge)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ConsoleColors::tint(parentWidget() && parentWidget()->parentWidget()
                                                ? parentWidget()->parentWidget()
                                                : this);
    const double half = width() * 0.5;
    const bool leading = *edge == DropEdge::leading;
    const QRectF area(leading ? 0 : width() - half, 0, half, height());
    QColor wash = tint;
    wash.setAlphaF(0.1);
    fillTranslucent(painter, area, wash);
    const QRectF bar(leading ? area.left() : area.right() - 3, 8, 3, std::max(0, height() - 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(bar, 1.5, 1.5);
}

} // namespace kestro
