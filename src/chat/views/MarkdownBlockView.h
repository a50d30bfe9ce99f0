#pragma once

#include "chat/MarkdownBlock.h"
#include "chat/views/CodeCard.h"

#include <QWidget>

#include <vector>

namespace kestro {

class ChatFileLinks;
class ChatText;
class MarkdownList;
class MarkdownTable;

// One block of a reply: a paragraph (14 × z, lines 3 × z apart), a heading
// (22, 18.5, 16 or 14.5 × z, bold or semibold, with space above), a list
// (MarkdownList), a quote (a bar in the tint beside its text in the secondary
// style), a code card, a table or a rule. Every text goes through inline
// markdown at its own font's size, so inline code naming a file of the
// chat's folder links to it.
class MarkdownBlockView : public QWidget {
    Q_OBJECT
public:
    MarkdownBlockView(MarkdownBlock block, ChatFileLinks& links, QWidget* parent = nullptr,
                      CodeCard::Timers timers = {});

    const MarkdownBlock& block() const { return m_block; }
    // Shows a new block of the same kind in place (a code card keeps its
    // copied state); false, changing nothing, for a block of another kind.
    bool setBlock(MarkdownBlock block);
    // Builds the texts again (scale, scheme or file links changed).
    void refresh();
    // Whether a file link of its texts is still being checked.
    bool awaitsLinks() const { return m_awaitsLinks; }

    // The heading's font size for a level, before z.
    static double headingSize(int level);

    // The parts it shows, for tests: the texts in order (a paragraph's or
    // heading's one, a quote's; none for a list or a table), the code card,
    // the table and the list.
    QList<ChatText*> texts() const;
    CodeCard* codeCard() const;
    MarkdownTable* table() const;
    MarkdownList* list() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();

    MarkdownBlock m_block;
    ChatFileLinks& m_links;
    CodeCard::Timers m_timers;
    QWidget* m_content = nullptr;
    bool m_awaitsLinks = false;
    bool m_dark = false;
    QColor m_tint;
};

} // namespace kestro
