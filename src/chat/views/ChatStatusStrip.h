#pragma once

#include "chat/ChatStatusInfo.h"

#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;

namespace kestro {

class ChatCardLabel;
class ClaudeChat;
class SubagentList;
class UsageRing;

// The line of small status text under a chat's composer: the model, how full
// the context window is, the reasoning effort, the five-hour usage, the
// permission mode (a capsule whose menu switches it), the subagents (a
// capsule that opens their list), the session's cost and, at the right,
// what the agent is doing. An item whose value is absent is left out. It
// shows the status it is given and acts on the chat only to switch the
// permission mode.
//
// Where the strip is too narrow for all its items, the state is never cut:
// the others give way in a fixed order (`kGiveWay`), the model's name
// shortened with an ellipsis before it goes.
class ChatStatusStrip : public QWidget {
    Q_OBJECT
public:
    // Switches the chat's permission mode.
    using ModeSwitch = std::function<void(const QString& mode)>;

    enum class Kind { model, context, effort, session, mode, subagents, cost, state };
    enum class Shade { secondary, tertiary, tint, red };
    // One item as it reads: its text, its tooltip and its text's shade.
    struct Item {
        Kind kind;
        QString text;
        QString help;
        Shade shade = Shade::tertiary;
        bool operator==(const Item&) const = default;
    };

    // The order in which items give way to a narrow strip; the state never does.
    static constexpr Kind kGiveWay[] = {Kind::effort, Kind::cost,    Kind::session, Kind::model,
                                        Kind::context, Kind::subagents, Kind::mode};

    ChatStatusStrip(ClaudeChat& chat, const ChatStatusInfo& status, QWidget* parent = nullptr);
    ChatStatusStrip(ModeSwitch switchMode, const ChatStatusInfo& status, QWidget* parent = nullptr);
    ~ChatStatusStrip() override;

    const ChatStatusInfo& status() const { return m_status; }
    void setStatus(const ChatStatusInfo& status);

    // The display name of a permission mode: "plan" is "Plan", an unknown
    // "dontAsk" "DontAsk".
    static QString modeName(const QString& mode);
    // The items `status` shows, in order; `locale` writes the numbers, the
    // time and the money.
    static QList<Item> items(const ChatStatusInfo& status, const QLocale& locale = QLocale());

    // The item widget of `kind` (hidden while the item is left out).
    QWidget* item(Kind kind) const;
    // The items that show, as they read (the model's name in full even when
    // it is shortened).
    QList<Item> shownItems() const;
    // The text the model's item shows: its name, shortened when the strip
    // is narrow.
    QString shownModelText() const;

    QSize minimumSizeHint() const override;
    UsageRing* contextRing() const { return m_contextRing; }
    UsageRing* sessionRing() const { return m_sessionRing; }
    QAbstractButton* modeButton() const { return m_modeButton; }
    QAbstractButton* agentsButton() const { return m_agentsButton; }
    // The mode menu while it is open.
    QMenu* modeMenu() const { return m_modeMenu; }
    // Opens the mode menu under the pointer's place, the capsule.
    void openModeMenu();
    // The subagent list's window, and the list, while it is open.
    bool showsAgents() const;
    void setShowsAgents(bool shows);
    QWidget* agentsPopover() const;
    SubagentList* subagentList() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void show_(bool animated);
    void applyScale();
    // Leaves out, or shortens, what the width has no room for.
    void fit();

    ModeSwitch m_switchMode;
    // Why a mode cannot be chosen (the menu shows it disabled), or none.
    std::function<std::optional<QString>(const QString& mode)> m_whyUnavailable;
    ChatStatusInfo m_status;
    QList<Item> m_items;
    QHBoxLayout* m_row = nullptr;
    QHash<Kind, QWidget*> m_itemWidgets;
    QHash<Kind, ChatCardLabel*> m_labels;
    UsageRing* m_contextRing = nullptr;
    UsageRing* m_sessionRing = nullptr;
    QAbstractButton* m_modeButton = nullptr;
    QAbstractButton* m_agentsButton = nullptr;
    QWidget* m_stateSymbol = nullptr;
    QWidget* m_stateSpinner = nullptr;
    QPointer<QMenu> m_modeMenu;
    QPointer<QWidget> m_popover;
};

} // namespace kestro
