#include "chat/views/ChatMarkdown.h"

#include "chat/ChatFileLinks.h"
#include "chat/MarkdownParser.h"
#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/MarkdownBlockView.h"
#include "kit/StackLayout.h"

#include <QTimer>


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
        const qsizetype made = qsizetype(m_views.size());
        if (m_resume.count < made)
            start.open = MarkdownParser::reopened(m_views[size_t(m_resume.count)]->block(), m_resume);
        else if (m_resume.count - made < m_waiting.size())
            start.open = MarkdownParser::reopened(m_waiting[m_resume.count - made], m_resume);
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
    // The views there take the blocks now standing at their places; the
    // blocks after them wait to be made (addWaiting), after those kept
    // before `first` that wait still.
    const int made = int(m_views.size());
    QList<MarkdownBlockView*> replaced;
    m_waiting.resize(std::clamp<qsizetype>(first - made, 0, m_waiting.size()));
    for (int i = first; i < count; ++i) {
        MarkdownBlock& block = blocks[i - first];
        if (i >= made) {
            ++m_lastChanged;
            m_waiting.append(std::move(block));
            continue;
        }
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
        replaced.append(replacement);
    }
    if (isVisible())
        showAtWidth(replaced);
    while (int(m_views.size()) > count) {
        ++m_lastChanged;
        delete m_views.back();
        m_views.pop_back();
    }
    addWaiting();
}

namespace {

// What making a block's view costs, roughly: its text is laid out as the
// view shows. Lists and tables measure a bounded part at once and the rest
// on a worker.
qsizetype weightOf(const MarkdownBlock& block) {
    constexpr qsizetype kBounded = 2000;
    if (const auto* paragraph = block.as<MarkdownBlock::Paragraph>())
        return paragraph->text.size();
    if (const auto* heading = block.as<MarkdownBlock::Heading>())
        return heading->text.size();
    if (const auto* quote = block.as<MarkdownBlock::Quote>())
        return quote->text.size();
    if (const auto* code = block.as<MarkdownBlock::Code>())
        return code->text.size();
    return kBounded;
}

} // namespace

void ChatMarkdown::addWaiting() {
    // A reply of thousands of paragraphs would take the window for as
    // long as laying them all out takes: the views are made a stretch of
    // text at a time, one turn of the event loop after another, and each
    // stretch is laid out before the next is made. A usual reply fits in
    // the first.
    QList<MarkdownBlockView*> added;
    qsizetype weight = 0;
    qsizetype taken = 0;
    for (; taken < m_waiting.size() && (taken == 0 || weight < kCharactersMadeAtOnce); ++taken) {
        weight += weightOf(m_waiting[taken]);
        auto* view = new MarkdownBlockView(std::move(m_waiting[taken]), m_links, this, m_timers);
        m_layout->addWidget(view);
        m_views.push_back(view);
        added.append(view);
    }
    m_waiting.remove(0, taken);
    if (isVisible())
        showAtWidth(added);
    if (!m_waiting.isEmpty() && !m_addPosted) {
        m_addPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_addPosted = false;
            addWaiting();
        });
    }
}

void ChatMarkdown::showAtWidth(const QList<MarkdownBlockView*>& added) {
    if (added.isEmpty())
        return;
    // A view put in a shown column shows on its own a moment later, and Qt
    // lays out the column and what holds it again as each one shows: with
    // a long reply that streams, every new paragraph would cost the whole
    // reply's layout. The new views show here, with the column's layout
    // off; it lays out once after, for all of them.
    m_layout->setEnabled(false);
    // At the column's width from the start: a view laid out at the
    // size a widget is born with would wrap its text for nothing.
    for (MarkdownBlockView* view : added) {
        view->resize(width(), view->height());
        view->show();
    }
    m_layout->setEnabled(true);
    m_layout->invalidate();
}

} // namespace kestro
