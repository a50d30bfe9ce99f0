// Saving the console into its layout record, rebuilding it from one, and
// adopting the chats of the project's tab session.
#include "console/TerminalPanel.h"

#include "console/PaneChat.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"

#include <QFileInfo>
#include <QSet>

namespace kestro {

namespace {

// Empty names are stored as absence.
std::optional<QString> storedName(const std::optional<QString>& name) {
    return name && !name->isEmpty() ? name : std::nullopt;
}

} // namespace

PanelSnapshot TerminalPanel::snapshot() const {
    PanelSnapshot panel;
    panel.isVisible = m_isVisible;
    panel.editorFraction = m_editorFraction;
    const GroupPtr active = activeGroup();
    panel.activeGroupIndex = active ? static_cast<int>(indexOf(*active)) : 0;
    for (const GroupPtr& group : m_groups) {
        GroupSnapshot tab;
        for (const PanePtr& pane : group->panes()) {
            PaneSnapshot saved;
            if (const PaneTerminal* terminal = pane->terminal()) {
                saved = terminal->snapshot();
            } else if (const PaneChat* chat = pane->chat()) {
                saved.kind = PaneKind::chat;
                saved.claudeSessionID = chat->sessionID();
                saved.directory = chat->folder();
            }
            saved.name = storedName(pane->name());
            saved.style = pane->style();
            tab.panes.append(saved);
        }
        const qsizetype focused = group->focusedPaneID() ? group->indexOf(*group->focusedPaneID()) : -1;
        tab.focusedIndex = focused >= 0 ? static_cast<int>(focused) : 0;
        tab.name = storedName(group->name());
        panel.groups.append(tab);
    }
    return panel;
}

void TerminalPanel::restore(const PanelSnapshot& snapshot) {
    setEditorFraction(snapshot.editorFraction);
    QList<GroupPtr> restored;
    // A session named by two panes is restored in the first: two agents must
    // not share it.
    QSet<ClaudeSessionID> sessions;
    for (const GroupSnapshot& tab : snapshot.groups) {
        QList<PanePtr> panes;
        for (const PaneSnapshot& saved : tab.panes) {
            if ((saved.kind == PaneKind::chat || saved.kind == PaneKind::claude) && saved.claudeSessionID) {
                if (sessions.contains(*saved.claudeSessionID))
                    continue;
                sessions.insert(*saved.claudeSessionID);
            }
            ConsolePane::Content content;
            if (saved.kind == PaneKind::chat) {
                if (!saved.claudeSessionID)
                    continue;
                const QString folder =
                    !saved.directory.isEmpty() && QFileInfo(saved.directory).isDir() ? saved.directory : m_directory;
                content = ConsolePane::Content::ofChat(makeChat(folder, saved.claudeSessionID));
                if (!content.chat)
                    continue;
            } else {
                content = ConsolePane::Content::ofTerminal(makeSession(saved.kind, &saved));
            }
            panes.append(std::make_shared<ConsolePane>(std::move(content), saved.style, saved.name));
        }
        if (panes.isEmpty())
            continue;
        const auto group = std::make_shared<TerminalGroup>(panes);
        // A negative index, which is never written, focuses the first pane.
        const qsizetype focused = std::clamp<qsizetype>(tab.focusedIndex, 0, panes.size() - 1);
        group->setFocusedPaneID(panes[focused]->id());
        group->setName(tab.name);
        restored.append(group);
    }
    setGroups(restored);
    if (restored.isEmpty())
        setActiveGroupID(std::nullopt);
    else if (snapshot.activeGroupIndex >= 0 && snapshot.activeGroupIndex < restored.size())
        setActiveGroupID(restored[snapshot.activeGroupIndex]->id());
    else
        setActiveGroupID(restored.first()->id());
    setVisible(snapshot.isVisible && !restored.isEmpty());
    if (!m_isVisible)
        park();
}

void TerminalPanel::adoptChats(const QList<ClaudeSessionID>& sessionIDs) {
    QSet<ClaudeSessionID> shown;
    for (const GroupPtr& group : m_groups) {
        for (const PanePtr& pane : group->panes()) {
            if (const auto id = pane->claudeSessionID())
                shown.insert(*id);
        }
    }
    GroupPtr last;
    for (const ClaudeSessionID& id : sessionIDs) {
        // A session named twice gets one pane: two agents must not share it.
        if (shown.contains(id))
            continue;
        shown.insert(id);
        std::shared_ptr<PaneChat> chat = makeChat(m_directory, id);
        if (!chat)
            continue;
        const auto pane = std::make_shared<ConsolePane>(ConsolePane::Content::ofChat(std::move(chat)),
                                                        PaneStyle::plainDefault());
        last = std::make_shared<TerminalGroup>(QList<PanePtr>{pane});
        appendGroup(last);
    }
    if (!last)
        return;
    setActiveGroupID(last->id());
    setVisible(true);
}

} // namespace kestro
