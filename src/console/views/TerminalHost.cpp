#include "console/views/TerminalHost.h"

#include "console/views/KestroTerminalView.h"

#include <QVBoxLayout>

namespace kestro {

TerminalHost::TerminalHost(KestroTerminalView* view, std::function<QMenu*()> menu, QWidget* parent)
    : QWidget(parent), m_view(view) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    update(std::move(menu));
}

TerminalHost::~TerminalHost() {
    // The view belongs to its session, not to this container.
    if (holdsView()) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
}

bool TerminalHost::holdsView() const { return m_view && m_view->parentWidget() == this; }

void TerminalHost::update(std::function<QMenu*()> menu) {
    m_menu = std::move(menu);
    if (!m_view)
        return;
    if (!holdsView())
        embed();
    m_view->contextMenu = m_menu;
}

void TerminalHost::embed() {
    if (auto* old = m_view->parentWidget(); old && old->layout())
        old->layout()->removeWidget(m_view);
    m_view->setParent(this);
    layout()->addWidget(m_view);
    m_view->show();
}

} // namespace kestro
