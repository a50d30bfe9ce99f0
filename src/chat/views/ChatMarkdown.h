#pragma once

#include "chat/MarkdownBlock.h"
#include "chat/MarkdownParser.h"
#include "chat/views/CodeCard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

namespace kestro {

class ChatFileLinks;
class MarkdownBlockView;
class StackLayout;

// A reply drawn as markdown: the blocks of MarkdownParser stacked 10 × z
// apart, full width, each drawn by a MarkdownBlockView. Blocks are known by
// their position: a new text rebuilds only the blocks that changed (while a
// reply streams, usually the last), so a code card keeps its copied state.
// Sizes follow the chat's scale and file links its folder (ChatContext).
class ChatMarkdown : public QWidget {
    Q_OBJECT
public:
    explicit ChatMarkdown(QWidget* parent = nullptr, ChatFileLinks* links = nullptr, CodeCard::Timers timers = {});

    void setText(const QString& text);
    const QString& text() const { return m_text; }

    int blockCount() const { return int(m_views.size()); }
    MarkdownBlockView* blockView(int index) const { return m_views.at(index); }
    // How many block views the last setText made or changed (tests).
    int lastChangedCount() const { return m_lastChanged; }

private:
    void applyScale();

    QString m_text;
    // Where the next parse may pick up if the text only grew.
    MarkdownParser::Resume m_resume;
    ChatFileLinks& m_links;
    CodeCard::Timers m_timers;
    StackLayout* m_layout;
    std::vector<MarkdownBlockView*> m_views;
    int m_lastChanged = 0;
};

} // namespace kestro
