#pragma once

#include "console/ConsoleServices.h"
#include "console/ConsolePane.h"
#include "console/PaneKind.h"
#include "console/PanelSnapshot.h"

#include <QList>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class PaneChat;
class PaneTerminal;
class TerminalGroup;

// The console of one project folder: a row of tabs, each a row of panes.
// It makes, focuses, closes, shows, hides and rearranges them. Everything
// here runs on the main thread; views observe the signals.
class TerminalPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(bool isParked READ isParked NOTIFY isParkedChanged)
    Q_PROPERTY(double editorFraction READ editorFraction WRITE setEditorFraction NOTIFY editorFractionChanged)
    Q_PROPERTY(bool isMaximized READ isMaximized NOTIFY isMaximizedChanged)

public:
    using PanePtr = std::shared_ptr<ConsolePane>;
    using GroupPtr = std::shared_ptr<TerminalGroup>;

    // A console for a project folder: no tabs, hidden and parked, editor
    // fraction 0.5; rebuilt from a saved layout when one is given.
    TerminalPanel(QString directory, const std::optional<PanelSnapshot>& snapshot, ConsoleServices services,
                  QObject* parent = nullptr);
    ~TerminalPanel() override;

    // The project folder; the working folder of new panes unless another is
    // given.
    const QString& directory() const { return m_directory; }

    const QList<GroupPtr>& groups() const { return m_groups; }
    const std::optional<QUuid>& activeGroupID() const { return m_activeGroupID; }
    void setActiveGroupID(std::optional<QUuid> id);
    // The tab named by activeGroupID; none when it names no tab.
    GroupPtr activeGroup() const;

    bool isVisible() const { return m_isVisible; }
    // Every store of true, also over true, unparks the console.
    void setVisible(bool visible);
    bool isParked() const { return m_isParked; }
    double editorFraction() const { return m_editorFraction; }
    void setEditorFraction(double fraction);
    bool isMaximized() const { return m_isMaximized; }

    // The sessions of all terminal panes, tabs in order, panes left to right.
    QList<PaneTerminal*> allSessions() const;

    // Lookups.
    PanePtr pane(const QUuid& id) const;
    GroupPtr group(const ConsolePane& pane) const;
    PanePtr pane(const PaneTerminal& session) const;
    qsizetype indexOf(const TerminalGroup& group) const;

    // Making and closing.
    void newTab(const std::optional<QString>& folder = std::nullopt);
    void addPane(PaneKind kind);
    void closeFocused();
    void closePane(const PanePtr& pane);
    void close(const GroupPtr& group);
    bool markFocused(const ConsolePane& pane);
    // Marks `pane` focused and states that its view (or its chat's
    // composer) take the keyboard focus, withdrawing that from the others;
    // the view does so when it is shown.
    void focus(const PanePtr& pane);
    void addGroup(PaneKind kind, const std::optional<QString>& folder = std::nullopt);
    // None when the pane cannot be made (a chat without a way to make chats).
    PanePtr makePane(PaneKind kind, const std::optional<QString>& folder = std::nullopt);
    std::shared_ptr<PaneTerminal> makeSession(PaneKind kind, const PaneSnapshot* snapshot,
                                              const std::optional<QString>& folder = std::nullopt);
    void wire(PaneTerminal& session);
    void remove(const PanePtr& pane);

    // Showing, hiding and cycling.
    void show();
    void hide();
    void toggleMaximized();
    void cycle(bool forward);
    void park();
    void unpark();
    // Focuses the pane of an agent session, or opens a Claude terminal pane
    // that resumes it.
    void resumeClaude(const ClaudeSessionID& sessionID);

    // Rearranging.
    void move(const PanePtr& pane, const GroupPtr& target, qsizetype index);
    void merge(const GroupPtr& source, const GroupPtr& target, qsizetype index);
    void moveToNewGroup(const PanePtr& pane, std::optional<qsizetype> index = std::nullopt);
    void moveGroup(const GroupPtr& group, qsizetype index);

    // Turns a Claude pane from its terminal form into its chat form or back,
    // under the same agent session. Returns at once; the swap finishes on the
    // main thread once the old form's agent has ended.
    void toggleView(const PanePtr& pane);

    // The saved form of the console.
    PanelSnapshot snapshot() const;
    // Opens chat panes, each in a tab of its own, for the given agent
    // sessions that no pane shows yet.
    void adoptChats(const QList<ClaudeSessionID>& sessionIDs);

Q_SIGNALS:
    void groupsChanged();
    void activeGroupIDChanged();
    void isVisibleChanged();
    void isParkedChanged();
    void editorFractionChanged();
    void isMaximizedChanged();

private:
    void restore(const PanelSnapshot& snapshot);
    void finishSwap(const PanePtr& pane, ConsolePane::Content content);
    static QCoro::Task<> terminalToChat(QPointer<TerminalPanel> panel, PanePtr pane,
                                        std::shared_ptr<PaneTerminal> terminal, ClaudeSessionID sessionID,
                                        QString startDirectory);
    static QCoro::Task<> chatToTerminal(QPointer<TerminalPanel> panel, PanePtr pane, std::shared_ptr<PaneChat> chat,
                                        ClaudeSessionID sessionID);

    // A new tab holding only the pane, appended and made active.
    GroupPtr appendTab(const PanePtr& pane);
    // Puts the pane into the active tab right of its focused pane, or at the
    // right end when the focus names no pane.
    void insertBesideFocus(const GroupPtr& tab, const PanePtr& pane);
    void setParked(bool parked);
    void setMaximized(bool maximized);
    void setGroups(QList<GroupPtr> groups);
    void appendGroup(GroupPtr group);

    PaneStyle newPaneStyle() const;
    // A chat in `folder`; none when this console has no way to make chats.
    std::shared_ptr<PaneChat> makeChat(const QString& folder, const std::optional<ClaudeSessionID>& sessionID) const;
    bool reducesMotion() const;
    // States that the pane's view or composer take the focus, and no other.
    void requestFocus(ConsolePane& pane);
    void focusEditor();
    // Ends what a pane runs: stops its chat or terminates its shell.
    static void end(const ConsolePane::Content& content);

    QString m_directory;
    ConsoleServices m_services;
    QList<GroupPtr> m_groups;
    std::optional<QUuid> m_activeGroupID;
    bool m_isVisible = false;
    bool m_isParked = true;
    double m_editorFraction = 0.5;
    bool m_isMaximized = false;
};

} // namespace kestro
