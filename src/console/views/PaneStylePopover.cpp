#include "console/views/PaneStylePopover.h"

#include "console/ConsolePane.h"
#include "console/views/ConsoleColors.h"
#include "console/views/PaneStyleEditor.h"

#include <QVBoxLayout>

namespace kestro {

PaneStylePopover::PaneStylePopover(std::shared_ptr<ConsolePane> pane, QWidget* anchor)
    : PopoverWindow(anchor, Focus::grab, Side::below), m_pane(std::move(pane)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Style"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_editor = new PaneStyleEditor(m_pane, this);
    layout->addWidget(m_editor);
}

void PaneStylePopover::present() {
    adjustSize();
    popUp();
}

QColor PaneStylePopover::edgeColor() const { return ConsoleColors::tertiary(this); }

void PaneStylePopover::hideEvent(QHideEvent* event) {
    PopoverWindow::hideEvent(event);
    m_pane->setEditingStyle(false);
}

} // namespace kestro
