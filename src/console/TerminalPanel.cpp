#include "console/TerminalPanel.h"

#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneTerminal.h"
#include "console/TerminalGroup.h"

#include <QPointer>
#include <QTimer>

namespace kestro {

TerminalPanel::TerminalPanel(QString directory, const std::optional<PanelSnapshot>& snapshot,
                             ConsoleServices services, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_services(std::move(services)) {
    if (snapshot)
        restore(*snapshot);
}

TerminalPanel::~TerminalPanel() = default;

// MARK: - Fields

void TerminalPanel::setActiveGroupID(std::optional<QUuid> id) {
    if (id == m_activeGroupID)
        return;
    m_activeGroupID = id;
    Q_EMIT activeGroupIDChanged();
}

TerminalPanel::GroupPtr TerminalPanel::activeGroup() const {
    if (!m_activeGroupID)
        return nullptr;
    for (const GroupPtr& group : m_groups) {
        if (group->id() == *m_activeGroupID)
            return group;
    }
    return nullptr;
}

void TerminalPanel::setVisible(bool visible) {
    if (visible != m_isVisible) {
        m_isVisible = visible;
        Q_EMIT isVisibleChanged();
    }
    if (visible)
        unpark();
}

void TerminalPanel::setParked(bool parked) {
    if (parked == m_isParked)
        return;
    m_isParked = parked;
    Q_EMIT isParkedChanged();
}

void TerminalPanel::setEditorFraction(double fraction) {
    if (fraction == m_editorFraction)
        return;
    m_editorFraction = fraction;
    Q_EMIT editorFractionChanged();
}

void TerminalPanel::setMaximized(bool maximized) {
    if (maximized == m_isMaximized)
        return;
    m_isMaximized = maximized;
    Q_EMIT isMaximizedChanged();
}

void TerminalPanel::setGroups(QList<GroupPtr> groups) {
    if (groups == m_groups)
        return;
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
}

void TerminalPanel::appendGroup(GroupPtr group) {
    QList<GroupPtr> groups = m_groups;
    groups.append(std::move(group));
    setGroups(std::move(groups));
}

QList<PaneTerminal*> TerminalPanel::allSessions() const {
    QList<PaneTerminal*> sessions;
    for (const GroupPtr& group : m_groups) {
        for (const PanePtr& pane : group->panes()) {
            if (PaneTerminal* terminal = pane->terminal())
                sessions.append(terminal);
        }
    }
    return sessions;
}

// MARK: - Lookups

TerminalPanel::PanePtr TerminalPanel::pane(const QUuid& id) const {
    for (const GroupPtr& group : m_groups) {
        for (const PanePtr& pane : group->panes()) {
            if (pane->id() == id)
                return pane;
        }
    }
    return nullptr;
}

TerminalPanel::GroupPtr TerminalPanel::group(const ConsolePane& pane) const {
    for (const GroupPtr& group : m_groups) {
        if (group->contains(pane.id()))
            return group;
    }
    return nullptr;
}

TerminalPanel::PanePtr TerminalPanel::pane(const PaneTerminal& session) const {
    const QUuid id = session.id();
    for (const GroupPtr& group : m_groups) {
        for (const PanePtr& pane : group->panes()) {
            if (pane->terminal() && pane->terminal()->id() == id)
                return pane;
        }
    }
    return nullptr;
}

qsizetype TerminalPanel::indexOf(const TerminalGroup& group) const {
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i]->id() == group.id())
            return i;
    }
    return -1;
}

// MARK: - Motion

bool TerminalPanel::reducesMotion() const { return !m_services.reduceMotion || m_services.reduceMotion(); }

// MARK: - Making

std::shared_ptr<PaneTerminal> TerminalPanel::makeSession(PaneKind kind, const PaneSnapshot* snapshot,
                                                         const std::optional<QString>& folder) {
    std::shared_ptr<PaneTerminal> session =
        m_services.makeTerminal(kind, folder.value_or(m_directory), m_directory, snapshot);
    wire(*session);
    return session;
}

void TerminalPanel::wire(PaneTerminal& session) {
    QPointer<TerminalPanel> weak(this);
    QPointer<PaneTerminal> weakSession(&session);
    session.onExit = [weak, weakSession] {
        if (!weak || !weakSession)
            return;
        if (PanePtr pane = weak->pane(*weakSession))
            weak->remove(pane);
    };
    session.onFocus = [weak, weakSession] {
        if (!weak || !weakSession)
            return;
        if (PanePtr pane = weak->pane(*weakSession))
            weak->markFocused(*pane);
    };
}

TerminalPanel::PanePtr TerminalPanel::makePane(PaneKind kind, const std::optional<QString>& folder) {
    ConsolePane::Content content;
    if (kind == PaneKind::chat) {
        content = ConsolePane::Content::ofChat(makeChat(folder.value_or(m_directory), std::nullopt));
        if (!content.chat)
            return nullptr;
    } else
        content = ConsolePane::Content::ofTerminal(makeSession(kind, nullptr, folder));
    return std::make_shared<ConsolePane>(std::move(content), newPaneStyle());
}

std::shared_ptr<PaneChat> TerminalPanel::makeChat(const QString& folder,
                                                 const std::optional<ClaudeSessionID>& sessionID) const {
    return m_services.makeChat ? m_services.makeChat(folder, sessionID) : nullptr;
}

PaneStyle TerminalPanel::newPaneStyle() const {
    return m_services.newPaneStyle ? m_services.newPaneStyle() : PaneStyle::plainDefault();
}

TerminalPanel::GroupPtr TerminalPanel::appendTab(const PanePtr& pane) {
    const auto group = std::make_shared<TerminalGroup>(QList<PanePtr>{pane});
    appendGroup(group);
    setActiveGroupID(group->id());
    return group;
}

void TerminalPanel::insertBesideFocus(const GroupPtr& tab, const PanePtr& pane) {
    qsizetype index = tab->panes().size();
    if (tab->focusedPaneID()) {
        const qsizetype focused = tab->indexOf(*tab->focusedPaneID());
        if (focused >= 0)
            index = focused + 1;
    }
    tab->insert(pane, index);
}

void TerminalPanel::addGroup(PaneKind kind, const std::optional<QString>& folder) {
    if (const PanePtr pane = makePane(kind, folder))
        focus(appendTab(pane)->focusedPane());
}

void TerminalPanel::newTab(const std::optional<QString>& folder) {
    addGroup(PaneKind::shell, folder);
    if (!m_isVisible)
        setVisible(true);
}

void TerminalPanel::addPane(PaneKind kind) {
    const GroupPtr active = activeGroup();
    if (!active) {
        addGroup(kind);
        if (!m_isVisible)
            setVisible(true);
        return;
    }
    const PanePtr pane = makePane(kind);
    if (!pane)
        return;
    insertBesideFocus(active, pane);
    if (!m_isVisible)
        setVisible(true);
    focus(pane);
}

// MARK: - Closing

void TerminalPanel::end(const ConsolePane::Content& content) {
    if (content.chat)
        content.chat->stop();
    else if (content.terminal)
        content.terminal->terminate();
}

void TerminalPanel::closeFocused() {
    if (const GroupPtr active = activeGroup()) {
        if (const PanePtr focused = active->focusedPane())
            closePane(focused);
    }
}

void TerminalPanel::closePane(const PanePtr& pane) {
    if (!pane)
        return;
    end(pane->content());
    remove(pane);
}

void TerminalPanel::close(const GroupPtr& group) {
    if (!group)
        return;
    const QList<PanePtr> panes = group->panes();
    for (const PanePtr& pane : panes)
        end(pane->content());
    for (const PanePtr& pane : panes)
        remove(pane);
}

void TerminalPanel::remove(const PanePtr& pane) {
    if (!pane)
        return;
    const GroupPtr tab = group(*pane);
    if (!tab)
        return;
    tab->detach(*pane);
    if (tab->panes().isEmpty()) {
        const qsizetype i = indexOf(*tab);
        if (i < 0)
            return;
        QList<GroupPtr> groups = m_groups;
        groups.removeAt(i);
        setGroups(std::move(groups));
        if (m_groups.isEmpty()) {
            setActiveGroupID(std::nullopt);
            hide();
            return;
        }
        if (m_activeGroupID != tab->id())
            return;
        const GroupPtr next = m_groups[std::min(i, m_groups.size() - 1)];
        setActiveGroupID(next->id());
        focus(next->focusedPane());
        return;
    }
    if (m_activeGroupID == tab->id())
        focus(tab->focusedPane());
}

// MARK: - Focus

bool TerminalPanel::markFocused(const ConsolePane& pane) {
    const GroupPtr tab = group(pane);
    if (!tab)
        return false;
    setActiveGroupID(tab->id());
    tab->setFocusedPaneID(pane.id());
    return true;
}

void TerminalPanel::focus(const PanePtr& pane) {
    if (pane && markFocused(*pane))
        requestFocus(*pane);
}

void TerminalPanel::requestFocus(ConsolePane& pane) {
    for (const GroupPtr& tab : std::as_const(m_groups)) {
        for (const PanePtr& other : tab->panes()) {
            if (PaneTerminal* terminal = other->terminal())
                terminal->focusIntent().clear();
            if (PaneChat* chat = other->chat())
                chat->focusIntent().clear();
        }
    }
    if (PaneChat* chat = pane.chat())
        chat->focusIntent().request();
    else if (PaneTerminal* terminal = pane.terminal())
        terminal->focusIntent().request();
}

} // namespace kestro
