#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QList>
#include <QSet>
#include <QWidget>

namespace kestro {

class ChatToolCard;
class FoldingArea;
class HeaderText;
class ToolCardHeader;

// A run of reading or searching calls of one tool as one line that counts
// them ("Read 4 files", "Ran 3 searches") with one status mark for the run;
// a click opens it into the tool cards of its calls, which start closed
// each time the group opens.
class ChatToolGroupCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatToolGroupCard(const QList<ChatToolCall>& calls, QWidget* parent = nullptr);

    void setCalls(const QList<ChatToolCall>& calls);
    const QList<ChatToolCall>& calls() const { return m_calls; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    ToolCardHeader* header() const { return m_header; }
    QString title() const;
    // The member cards while open, in order.
    QList<ChatToolCard*> memberCards() const;

    static const QSet<QString>& foldable();
    static QString title(const QList<ChatToolCall>& calls);

private:
    void applyScale();
    void showHeader();
    void fillMembers();

    QList<ChatToolCall> m_calls;
    bool m_expanded = false;
    ToolCardHeader* m_header;
    HeaderText* m_title;
    FoldingArea* m_fold;
};

} // namespace kestro
