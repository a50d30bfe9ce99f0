/*
 * Gives the chats' commands a view of one workspace's console. The adapter hands out pane ids as
 * strings and turns them back into panes on each later call, so no pane is held between calls.
 * Installing stores callbacks that the command runner uses to make such a console, pass on usage
 * and find the projects folder.
 */
#include "app/shell/LiveChatCommands.h"

#include "app/Workspace.h"
#include "app/shell/LiveChat.h"
#include "attention/ClaudeUsage.h"
#include "chat/ChatCommandRunner.h"
#include "chat/engine/ClaudeChat.h"
#include "console/ConsolePane.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "platform/Paths.h"
#include "platform/ProcessInspector.h"

#include <QPointer>

namespace kestro {

namespace {

// The workspace's console, its panes named by their ids.
class WorkspaceConsole final : public ChatCommandRunner::Console {
public:
    explicit WorkspaceConsole(TerminalPanel& panel) : m_panel(&panel) {}

    // A chat pane's entry carries its chat and session key. A terminal pane has no chat, and a key
    // only when its terminal reports a Claude session.
    QList<ChatCommandRunner::Pane> panes() const override {
        QList<ChatCommandRunner::Pane> list;
        if (!m_panel)
            return list;
        for (const auto& group : m_panel->groups())
            for (const auto& pane : group->panes()) {
                // find() parses this same string back into the id.
                ChatCommandRunner::Pane entry{pane->id().toString(), std::nullopt, nullptr};
                if (auto* live = qobject_cast<LiveChat*>(pane->chat())) {
                    entry.chat = &live->chat();
                    entry.sessionKey = live->chat().sessionID().key();
                } else if (PaneTerminal* terminal = pane->terminal()) {
                    if (const std::optional<ClaudeSessionID> id = terminal->claudeSessionID())
                        entry.sessionKey = id->key();
                }
                list.append(entry);
            }
        return list;
    }
    void focus(const QString& pane) override {
        if (const auto found = find(pane))
            m_panel->focus(found);
    }
    void toggleView(const QString& pane) override {
        if (const auto found = find(pane))
            m_panel->toggleView(found);
    }
    // 0 stands for a pane that is not found or has no terminal.
    qint64 shellProcess(const QString& pane) const override {
        const auto found = find(pane);
        return found && found->terminal() ? found->terminal()->processId() : 0;
    }
    // Takes a process id, not a pane id, so it works without the panel.
    QList<qint64> childProcesses(qint64 pid) const override {
        QList<qint64> children;
        for (const pid_t child : ProcessInspector::childPIDs(static_cast<pid_t>(pid)))
            children.append(child);
        return children;
    }
    // Sends the text as given: a line end has to be part of `text`.
    void type(const QString& pane, const QString& text) override {
        if (const auto found = find(pane); found && found->terminal())
            found->terminal()->send(text);
    }

private:
    // Gives null once the panel is gone, and the callers check for it before they touch m_panel.
    TerminalPanel::PanePtr find(const QString& pane) const {
        return m_panel ? m_panel->pane(QUuid::fromString(pane)) : nullptr;
    }

    // Does not own the panel, and turns null when the panel is deleted.
    QPointer<TerminalPanel> m_panel;
};

} // namespace

std::unique_ptr<ChatCommandRunner::Console> liveChatConsole(TerminalPanel& panel) {
    return std::make_unique<WorkspaceConsole>(panel);
}

// The console callback keeps a reference to `workspace`, which must outlive the installed
// services.
void installLiveChatCommands(Workspace& workspace) {
    ChatCommandRunner::Services services;
    // The panel is looked up on each call, and the chat that asks makes no difference to which
    // one.
    services.console = [&workspace](ClaudeChat&) { return liveChatConsole(workspace.terminal()); };
    services.ingestUsage = [](const QJsonObject& usage, const QDateTime& at) {
        ClaudeUsage::shared().ingestUsage(usage, at);
    };
    services.projectsFolder = [] { return Paths::home() + QStringLiteral("/.claude/projects"); };
    ChatCommandRunner::install(std::move(services));
}

} // namespace kestro
