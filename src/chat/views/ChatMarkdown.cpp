#include "chat/views/ChatMarkdown.h"

#include "chat/ChatFileLinks.h"
#include "chat/MarkdownParser.h"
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
    if (text == m_text)
        return;
    // A streaming reply grows at its end: the blocks before the last blank
    // line that ended every pending block stay, and only the rest is parsed
    // and compared again.
    const QStringView kept = QStringView(m_text).left(m_resume.offset);
    bool resumes = m_resume.offset > 0 && QStringView(text).startsWith(kept);
    // A table or list still open at the end goes on from its last lines:
    // the rows or items before them are not parsed again.
    std::optional<MarkdownBlock> open;
    if (resumes && (m_resume.tableRows || m_resume.listItems)) {
        if (m_resume.count < qsizetype(m_views.size()))
            open = MarkdownParser::reopened(m_views[size_t(m_resume.count)]->block(), m_resume);
        resumes = open.has_value();
    }
    const qsizetype offset = resumes ? m_resume.offset : 0;
    const int first = resumes ? int(m_resume.count) : 0;
    m_text = text;
    MarkdownParser::Resume resume;
    QList<MarkdownBlock> blocks = open ? MarkdownParser::resumed(QStringView(m_text).mid(offset), std::move(*open), resume)
                                       : MarkdownParser::blocks(QStringView(m_text).mid(offset), resume);
    if (resume.offset > 0) {
        resume.offset += offset;
        resume.count += first;
        m_resume = resume;
    } else if (!resumes) {
        m_resume = {};
    }
    const int count = first + int(blocks.size());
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
            continue;
        }
        ++m_lastChanged;
        auto* view = new MarkdownBlockView(std::move(block), m_links, this, m_timers);
        m_layout->addWidget(view);
        m_views.push_back(view);
    }
    while (int(m_views.size()) > count) {
        ++m_lastChanged;
        delete m_views.back();
        m_views.pop_back();
    }
}

} // namespace kestro
