// Showing, hiding, parking, full height and cycling of the console.
#include "console/TerminalPanel.h"

#include "console/ConsolePane.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"

#include <QPointer>
#include <QTimer>

namespace kestro {

namespace {
// How long the hide animation takes when no motion token tells its end.
constexpr int kParkingDelayMs = 340;
} // namespace

void TerminalPanel::show() {
    if (m_groups.isEmpty())
        addGroup(PaneKind::claude);
    setVisible(true);
    if (const GroupPtr active = activeGroup())
        focus(active->focusedPane());
}

void TerminalPanel::focusEditor() {
    if (m_services.focusEditor)
        m_services.focusEditor();
}

void TerminalPanel::hide() {
    setVisible(false);
    focusEditor();

    bool consoleHasFocus = m_services.chatComposerHasFocus && m_services.chatComposerHasFocus();
    for (PaneTerminal* session : allSessions())
        consoleHasFocus = consoleHasFocus || session->hasKeyboardFocus();
    if (consoleHasFocus && m_services.clearKeyWindowFocus)
        m_services.clearKeyWindowFocus();

    QPointer<TerminalPanel> weak(this);
    auto parking = [weak] {
        if (!weak || weak->m_isVisible)
            return;
        weak->setMaximized(false);
        weak->park();
    };
    const bool inFlight = m_services.motionInFlight && m_services.motionInFlight();
    if (inFlight && m_services.whenMotionEnds)
        m_services.whenMotionEnds(parking);
    else if (reducesMotion())
        parking();
    else
        QTimer::singleShot(kParkingDelayMs, this, parking);
}

void TerminalPanel::park() {
    setParked(true);
    for (PaneTerminal* session : allSessions())
        session->setViewHidden(true);
}

void TerminalPanel::unpark() {
    if (!m_isParked)
        return;
    for (PaneTerminal* session : allSessions())
        session->setViewHidden(false);
    setParked(false);
}

void TerminalPanel::toggleMaximized() {
    if (m_isVisible) {
        setMaximized(!m_isMaximized);
        if (m_isMaximized) {
            if (const GroupPtr active = activeGroup())
                focus(active->focusedPane());
        } else {
            focusEditor();
        }
        return;
    }
    show();
    setMaximized(true);
}

void TerminalPanel::cycle(bool forward) {
    const qsizetype step = forward ? 1 : -1;
    const GroupPtr active = activeGroup();
    if (m_groups.size() >= 2 && active) {
        const qsizetype i = indexOf(*active);
        const GroupPtr next = m_groups[(i + step + m_groups.size()) % m_groups.size()];
        setActiveGroupID(next->id());
        focus(next->focusedPane());
        return;
    }
    if (!active || active->panes().size() < 2 || !active->focusedPaneID())
        return;
    const qsizetype j = active->indexOf(*active->focusedPaneID());
    if (j < 0)
        return;
    const qsizetype count = active->panes().size();
    focus(active->panes()[(j + step + count) % count]);
}

void TerminalPanel::resumeClaude(const ClaudeSessionID& sessionID) {
    for (const GroupPtr& group : m_groups) {
        for (const PanePtr& pane : group->panes()) {
            if (pane->claudeSessionID() != sessionID)
                continue;
            if (!m_isVisible)
                setVisible(true);
            focus(pane);
            return;
        }
    }
    PaneSnapshot resumed;
    resumed.kind = PaneKind::claude;
    resumed.claudeSessionID = sessionID;
    resumed.directory = m_directory;
    const auto pane = std::make_shared<ConsolePane>(
        ConsolePane::Content::ofTerminal(makeSession(PaneKind::claude, &resumed)), newPaneStyle());
    if (const GroupPtr active = activeGroup())
        insertBesideFocus(active, pane);
    else
        appendTab(pane);
    if (!m_isVisible)
        setVisible(true);
    focus(pane);
}

} // namespace kestro
