#pragma once

#include "chat/engine/ChatSubagent.h"
#include "chat/engine/ChatToolCall.h"
#include "chat/views/ChatCardLabel.h"
#include "kit/KeyedChildren.h"

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace kestro {

class ChatLinkButton;
class ChatToolCard;
class StatusMark;
class SubagentText;

// One subagent of a chat: its status mark, description (two lines at most)
// and kind as a tag; what it does now (three lines at most); its final
// report once it is done or has failed (four lines at most, selectable);
// and, when it called tools, a "Show N tool calls" link that opens the
// cards of those calls. Whether they show belongs to the row and lasts
// while it is given new versions of its subagent.
class SubagentRow : public QWidget {
    Q_OBJECT
public:
    explicit SubagentRow(const ChatSubagent& agent, QWidget* parent = nullptr);

    const ChatSubagent& agent() const { return m_agent; }
    void setAgent(const ChatSubagent& agent);

    bool showsTools() const { return m_showsTools; }
    void setShowsTools(bool shows);

    // The tool calls of all of the subagent's messages, in order.
    static QList<ChatToolCall> toolCalls(const ChatSubagent& agent);
    // "Show 3 tool calls", "Hide 3 tool calls".
    static QString toolsTitle(bool shown, qsizetype count);

    StatusMark* mark() const { return m_mark; }
    SubagentText* description() const { return m_description; }
    ChatCardLabel* typeTag() const { return m_type; }
    SubagentText* activity() const { return m_activity; }
    SubagentText* summary() const { return m_summary; }
    ChatLinkButton* toolsButton() const { return m_toolsButton; }
    QList<ChatToolCard*> toolCards() const;

private:
    void show_();
    void showTools();
    void applyScale();

    ChatSubagent m_agent;
    QList<ChatToolCall> m_calls;
    bool m_showsTools = false;

    QVBoxLayout* m_column;
    QWidget* m_head;
    StatusMark* m_mark;
    SubagentText* m_description;
    ChatCardLabel* m_type;
    SubagentText* m_activity;
    SubagentText* m_summary;
    ChatLinkButton* m_toolsButton;
    QWidget* m_cards;
    QVBoxLayout* m_cardsColumn;
};

// The subagents of a chat, one row each with a divider between rows, 380
// wide and as tall as its rows up to 460, then scrolling. Rows keep their
// state by subagent id while the list is given new subagents. Screen
// readers hear a list of the rows, without the dividers.
class SubagentList : public QScrollArea {
    Q_OBJECT
public:
    explicit SubagentList(const QList<ChatSubagent>& agents = {}, QWidget* parent = nullptr);

    void setAgents(const QList<ChatSubagent>& agents);
    const QList<ChatSubagent>& agents() const { return m_agents; }

    const QList<SubagentRow*>& rows() const { return m_rows.ordered(); }
    // The dividers that show, in order.
    QList<QWidget*> dividers() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The rows changed their height: the size hint may differ.
    void contentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyScale();

    QList<ChatSubagent> m_agents;
    QWidget* m_content;
    QVBoxLayout* m_column;
    KeyedChildren<QString, SubagentRow> m_rows;
    QList<QWidget*> m_dividers;
};

// Text of a subagent row: a card label that wraps to its width and stops
// after `maxLines` lines, the last one ending in an ellipsis when more was
// cut.
class SubagentText : public ChatCardLabel {
    Q_OBJECT
public:
    SubagentText(double size, QFont::Weight weight, Shade shade, int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    // The lines shown at `width`.
    QStringList linesAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void clip();

    int m_maxLines;
    QString m_full;
};

} // namespace kestro
