#include "chat/views/ChatMarkdown.h"

#include "chat/ChatFileLinks.h"
#include "chat/MarkdownParser.h"
#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/MarkdownBlockView.h"
#include "kit/StackLayout.h"


namespace kestro {

ChatMarkdown::ChatMarkdown(QWidget* parent, ChatFileLinks* links, CodeCard::Timers timers)
    : QWidget(parent), m_links(links ? *links : ChatFileLinks::shared()), m_timers(std::move(timers)),
      m_layout(new StackLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ChatContext::follow(this, [this] { applyScale(); });
    // Texts whose inline code waited for its file check take their links.
    connect(&m_links, &ChatFileLinks::answered, this, [this] {
        for (MarkdownBlockView* view : m_views)
            if (view->awaitsLinks())
                view->refresh();
    });
}

void ChatMarkdown::applyScale() { m_layout->setSpacing(ChatStyle::pixels(10, ChatContext::scaleOf(this))); }

void ChatMarkdown::setText(const QString& text) {
    m_lastChanged = 0;
    if (text == m_whole)
        return;
    m_whole = text;
    QString shown = TextClip::drawn(text);
    if (shown == m_text)
        return;
    m_text = std::move(shown);
    if (!m_parser.isBusy()) {
        parseNewest();
        return;
    }
    // A parse runs: the newest text follows it, unless this one is short
    // enough to show at once (what the parse running gives is then older
    // than what is shown, and dropped).
    const Start start = startOf(m_text);
    if (m_text.size() - start.offset <= kLongestParseHere)
        show(++m_asked, m_text, start, parse(QStringView(m_text).mid(start.offset), start));
}

ChatMarkdown::Start ChatMarkdown::startOf(const QString& text) const {
    Start start;
    // A streaming reply grows at its end: the blocks before the last blank
    // line that ended every pending block stay, and only the rest is parsed
    // and compared again.
    const QStringView kept = QStringView(m_shown).left(m_resume.offset);
    start.resumes = m_resume.offset > 0 && QStringView(text).startsWith(kept);
    // A table or list still open at the end goes on from its last lines:
    // the rows or items before them are not parsed again.
    if (start.resumes && (m_resume.tableRows || m_resume.listItems)) {
        if (m_resume.count < qsizetype(m_views.size()))
            start.open = MarkdownParser::reopened(m_views[size_t(m_resume.count)]->block(), m_resume);
        start.resumes = start.open.has_value();
    }
    start.offset = start.resumes ? m_resume.offset : 0;
    start.first = start.resumes ? int(m_resume.count) : 0;
    return start;
}

ChatMarkdown::Parsed ChatMarkdown::parse(QStringView text, Start start) {
    Parsed parsed;
    parsed.blocks = start.open ? MarkdownParser::resumed(text, std::move(*start.open), parsed.resume)
                               : MarkdownParser::blocks(text, parsed.resume);
    return parsed;
}

void ChatMarkdown::parseNewest() {
    const Start start = startOf(m_text);
    const quint64 serial = ++m_asked;
    if (m_text.size() - start.offset <= kLongestParseHere) {
        show(serial, m_text, start, parse(QStringView(m_text).mid(start.offset), start));
        return;
    }
    // The pool works on copies: the text is shared, not copied.
    const QString text = m_text;
    m_parser.start([text, start] { return parse(QStringView(text).mid(start.offset), start); },
                   [this, serial, text, start](Parsed parsed) {
                       if (serial > m_shownSerial)
                           show(serial, text, start, std::move(parsed));
                       if (m_text != m_shown)
                           parseNewest();
                   });
}

void ChatMarkdown::show(quint64 serial, const QString& text, const Start& start, Parsed parsed) {
    m_lastChanged = 0;
    m_shownSerial = serial;
    m_shown = text;
    const int first = start.first;
    QList<MarkdownBlock>& blocks = parsed.blocks;
    MarkdownParser::Resume& resume = parsed.resume;
    if (resume.offset > 0) {
        resume.offset += start.offset;
        resume.count += first;
        m_resume = resume;
    } else if (!start.resumes) {
        m_resume = {};
    }
    const int count = first + int(blocks.size());
    // A view put in a shown column shows on its own a moment later, and Qt
    // lays out the column and what holds it again as each one shows: with
    // a long reply that streams, every new paragraph would cost the whole
    // reply's layout. The new views show here, with the column's layout
    // off; it lays out once after, for all of them.
    QList<MarkdownBlockView*> added;
    const auto put = [&](MarkdownBlockView* view) {
        if (isVisible())
            added.append(view);
    };
    for (int i = first; i < count; ++i) {
        MarkdownBlock& block = blocks[i - first];
        if (i < int(m_views.size())) {
            MarkdownBlockView* view = m_views[i];
            if (view->block() == block)
                continue;
            ++m_lastChanged;
            if (view->block().value.index() == block.value.index()) {
                view->setBlock(std::move(block));
                continue;
            }
            // Another kind of block now stands here.
            auto* replacement = new MarkdownBlockView(std::move(block), m_links, this, m_timers);
            delete view;
            m_layout->insertWidget(i, replacement);
            m_views[i] = replacement;
            put(replacement);
            continue;
        }
        ++m_lastChanged;
        auto* view = new MarkdownBlockView(std::move(block), m_links, this, m_timers);
        m_layout->addWidget(view);
        m_views.push_back(view);
        put(view);
    }
    if (!added.isEmpty()) {
        m_layout->setEnabled(false);
        // At the column's width from the start: a view laid out at the
        // size a widget is born with would wrap its text for nothing.
        for (MarkdownBlockView* view : std::as_const(added)) {
            view->resize(width(), view->height());
            view->show();
        }
        m_layout->setEnabled(true);
        m_layout->invalidate();
    }
    while (int(m_views.size()) > count) {
        ++m_lastChanged;
        delete m_views.back();
        m_views.pop_back();
    }
}

} // namespace kestro
