#include "console/views/PaneStylePopover.h"

#include "console/ConsolePane.h"
#include "console/views/ConsoleColors.h"
#include "console/views/PaneStyleEditor.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

namespace {
constexpr int kGap = 2;
} // namespace

PaneStylePopover::PaneStylePopover(std::shared_ptr<ConsolePane> pane, QWidget* anchor)
    : QWidget(anchor, Qt::Popup), m_pane(std::move(pane)), m_anchor(anchor) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Style"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_editor = new PaneStyleEditor(m_pane, this);
    layout->addWidget(m_editor);
}

void PaneStylePopover::present() {
    adjustSize();
    const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height() + kGap));
    QRect frame(QPoint(below.x() - width() / 2, below.y()), size());
    if (const QScreen* screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Above the row when there is no room below it.
        if (frame.bottom() > area.bottom())
            frame.moveBottom(m_anchor->mapToGlobal(QPoint(0, -kGap)).y());
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    move(frame.topLeft());
    show();
}

void PaneStylePopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(ConsoleColors::tertiary(this));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PaneStylePopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_pane->setEditingStyle(false);
}

} // namespace kestro
