// Turning a Claude pane from its terminal form into its chat form and back.
#include "console/TerminalPanel.h"

#include "console/PaneChat.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"

namespace kestro {

void TerminalPanel::toggleView(const PanePtr& pane) {
    if (!pane || pane->isSwapping())
        return;
    const std::optional<ClaudeSessionID> sessionID = pane->claudeSessionID();
    if (!sessionID)
        return;
    if (pane->terminal() && !m_services.makeChat)
        return;
    pane->setSwapping(true);
    const ConsolePane::Content old = pane->content();
    if (old.chat) {
        chatToTerminal(this, pane, old.chat, *sessionID);
        return;
    }
    // The shell is about to end on purpose: its pane must stay.
    old.terminal->onExit = nullptr;
    terminalToChat(this, pane, old.terminal, *sessionID, old.terminal->startDirectory());
}

QCoro::Task<> TerminalPanel::terminalToChat(QPointer<TerminalPanel> panel, PanePtr pane,
                                            std::shared_ptr<PaneTerminal> terminal, ClaudeSessionID sessionID,
                                            QString startDirectory) {
    co_await terminal->endClaude();
    terminal->terminate();
    if (!panel)
        co_return;
    if (panel->m_services.clearAttention)
        panel->m_services.clearAttention(terminal->paneKey());
    panel->finishSwap(pane, ConsolePane::Content::ofChat(panel->makeChat(startDirectory, sessionID)));
}

QCoro::Task<> TerminalPanel::chatToTerminal(QPointer<TerminalPanel> panel, PanePtr pane,
                                            std::shared_ptr<PaneChat> chat, ClaudeSessionID sessionID) {
    co_await chat->stopAndWait();
    if (!panel)
        co_return;
    PaneSnapshot resumed;
    resumed.kind = PaneKind::claude;
    resumed.claudeSessionID = sessionID;
    resumed.directory = chat->folder();
    panel->finishSwap(pane, ConsolePane::Content::ofTerminal(panel->makeSession(PaneKind::claude, &resumed)));
}

void TerminalPanel::finishSwap(const PanePtr& pane, ConsolePane::Content content) {
    pane->setContent(content);
    pane->applyStyle();
    pane->setSwapping(false);
    if (!group(*pane)) {
        // Closed while the old form was ending: the new form goes too.
        end(content);
        return;
    }
    const GroupPtr active = activeGroup();
    if (active && active->focusedPane() == pane && markFocused(*pane))
        requestFocus(*pane);
}

} // namespace kestro
