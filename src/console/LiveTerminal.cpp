#include "console/LiveTerminal.h"

#include "console/KestroTerminalView.h"
#include "console/TerminalSession.h"
#include "console/TerminalStore.h"
#include "vt/TerminalWidget.h"

#include <QApplication>

namespace kestro {

LiveTerminal::LiveTerminal(std::unique_ptr<TerminalSession> session) : m_session(std::move(session)) {
    connect(m_session.get(), &TerminalSession::titleChanged, this, &PaneTerminal::titleChanged);
    m_session->onExit = [this](TerminalSession*) {
        if (onExit)
            onExit();
    };
    m_session->onFocus = [this](TerminalSession*) {
        if (onFocus)
            onFocus();
    };
}

// A session that goes away takes its shell with it, so that no shell or
// agent outlives its pane.
LiveTerminal::~LiveTerminal() {
    m_session->onExit = nullptr;
    m_session->onFocus = nullptr;
    terminate();
}

QUuid LiveTerminal::id() const { return m_session->id(); }
PaneKind LiveTerminal::kind() const { return m_session->kind(); }
std::optional<QUuid> LiveTerminal::claudeSessionID() const { return m_session->claudeSessionID(); }
QString LiveTerminal::title() const { return m_session->title(); }
QString LiveTerminal::startDirectory() const { return m_session->startDirectory(); }

void LiveTerminal::terminate() {
    if (TerminalWidget* view = m_session->view(); view && view->processId() > 0)
        view->terminate();
}

QCoro::Task<> LiveTerminal::endClaude() { return m_session->endClaude(); }

PaneSnapshot LiveTerminal::snapshot() const {
    const TerminalWidget* view = m_session->view();
    TerminalSession* session = m_session.get();
    return TerminalStore::captureTerminal(m_session->kind(), m_session->claudeSessionID(),
                                          view ? view->processId() : 0, m_session->startDirectory(),
                                          [session] { return session->scrollbackText(); });
}

void LiveTerminal::setStyle(const PaneStyle& style) {
    if (auto* view = qobject_cast<KestroTerminalView*>(m_session->view()))
        view->setStyle(style);
}

void LiveTerminal::setViewHidden(bool hidden) {
    if (TerminalWidget* view = m_session->view())
        view->setHidden(hidden);
}

bool LiveTerminal::isInWindow() const {
    const TerminalWidget* view = m_session->view();
    return view && view->window() != view;
}

bool LiveTerminal::canFocusNow() const { return isInWindow() && !m_session->view()->isHidden(); }

void LiveTerminal::focusView() {
    if (isInWindow())
        m_session->view()->setFocus(Qt::OtherFocusReason);
}

bool LiveTerminal::hasKeyboardFocus() const {
    const TerminalWidget* view = m_session->view();
    return view && QApplication::focusWidget() == view;
}

} // namespace kestro
