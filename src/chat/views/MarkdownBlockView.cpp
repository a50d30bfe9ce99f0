#include "chat/views/MarkdownBlockView.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatInlineText.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/MarkdownList.h"
#include "chat/views/MarkdownTable.h"
#include "kit/ContinuousCorners.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace kestro {

namespace {

constexpr double kBodySize = 14;

// A text with room beside or above it, where something may be drawn: a
// heading's space above, a quote's bar.
class TextInset : public QWidget {
public:
    using Decoration = std::function<void(QPainter&, const TextInset&)>;

    explicit TextInset(QWidget* parent) : QWidget(parent), text(new ChatText(this)) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->addWidget(text);
    }

    void setInsets(int left, int top) { m_layout->setContentsMargins(left, top, 0, 0); }
    int left() const { return m_layout->contentsMargins().left(); }

    ChatText* const text;
    Decoration decoration;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!decoration)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        decoration(painter, *this);
    }

private:
    QVBoxLayout* m_layout;
};

class RuleLine : public QWidget {
public:
    explicit RuleLine(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    void setScale(double z) {
        m_padding = ChatStyle::pixels(4, z);
        setFixedHeight(2 * m_padding + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, m_padding, width(), 1), ChatStyle::separator(this));
    }

private:
    int m_padding = 4;
};

} // namespace

MarkdownBlockView::MarkdownBlockView(MarkdownBlock block, ChatFileLinks& links, QWidget* parent,
                                     CodeCard::Timers timers)
    : QWidget(parent), m_block(std::move(block)), m_links(links), m_timers(std::move(timers)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    m_dark = ChatStyle::isDark(this);
    m_tint = ChatStyle::tint(this);
    ChatContext::follow(this, [this] { refresh(); });
}

double MarkdownBlockView::headingSize(int level) {
    switch (level) {
    case 1:
        return 22;
    case 2:
        return 18.5;
    case 3:
        return 16;
    default:
        return 14.5;
    }
}

// Makes the widgets of the block's kind (and, for a list, one row per item).
void MarkdownBlockView::build() {
    const auto& value = m_block.value;
    QWidget* content = m_content;
    if (std::holds_alternative<MarkdownBlock::Paragraph>(value) || std::holds_alternative<MarkdownBlock::Heading>(value) ||
        std::holds_alternative<MarkdownBlock::Quote>(value)) {
        if (!content) {
            auto* inset = new TextInset(this);
            inset->text->setHeading(m_block.as<MarkdownBlock::Heading>() != nullptr);
            if (m_block.as<MarkdownBlock::Quote>()) {
                inset->decoration = [](QPainter& painter, const TextInset& row) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(ChatStyle::withAlpha(ChatStyle::tint(&row), 0.5));
                    ContinuousCorners::draw(painter, QRectF(0, 0, 3, row.height()), 1.5);
                };
            }
            content = inset;
        }
    } else if (const auto* list = m_block.as<MarkdownBlock::List>()) {
        auto* items = qobject_cast<MarkdownList*>(content);
        if (!items)
            content = items = new MarkdownList(m_links, this);
        items->setItems(list->items);
    } else if (const auto* code = m_block.as<MarkdownBlock::Code>()) {
        if (auto* card = qobject_cast<CodeCard*>(content))
            card->setContent(code->language, code->text);
        else
            content = new CodeCard(code->language, code->text, this, m_timers);
    } else if (const auto* table = m_block.as<MarkdownBlock::Table>()) {
        if (auto* grid = qobject_cast<MarkdownTable*>(content))
            grid->setTable(table->header, table->rows);
        else
            content = new MarkdownTable(table->header, table->rows, m_links, this);
    } else if (!content) {
        content = new RuleLine(this);
    }
    if (content != m_content) {
        m_content = content;
        layout()->addWidget(content);
    }
}

bool MarkdownBlockView::setBlock(MarkdownBlock block) {
    if (block.value.index() != m_block.value.index())
        return false;
    if (block == m_block)
        return true;
    m_block = std::move(block);
    build();
    refresh();
    return true;
}

void MarkdownBlockView::refresh() {
    const double z = ChatContext::scaleOf(this);
    const QString folder = ChatContext::folderOf(this);
    const QColor primary = ChatStyle::primary(this);
    bool pending = false;
    const auto styled = [&](ChatText* text, const QString& source, double size) {
        bool waiting = false;
        text->setText(ChatInline::attributed(source, size * z, folder, this, m_links, &waiting));
        pending = pending || waiting;
    };
    if (const auto* paragraph = m_block.as<MarkdownBlock::Paragraph>()) {
        auto* inset = static_cast<TextInset*>(m_content);
        inset->text->setFont(ChatStyle::font(kBodySize, z));
        inset->text->setLineSpacing(ChatStyle::length(3, z));
        inset->text->setColor(primary);
        styled(inset->text, paragraph->text, kBodySize);
    } else if (const auto* heading = m_block.as<MarkdownBlock::Heading>()) {
        auto* inset = static_cast<TextInset*>(m_content);
        const double size = headingSize(heading->level);
        inset->setInsets(0, ChatStyle::pixels(heading->level <= 2 ? 6 : 2, z));
        inset->text->setFont(ChatStyle::font(size, z, heading->level <= 2 ? QFont::Bold : QFont::DemiBold));
        inset->text->setColor(primary);
        styled(inset->text, heading->text, size);
    } else if (const auto* quote = m_block.as<MarkdownBlock::Quote>()) {
        auto* inset = static_cast<TextInset*>(m_content);
        inset->setInsets(3 + ChatStyle::pixels(10, z), 0);
        inset->text->setFont(ChatStyle::font(kBodySize, z));
        inset->text->setColor(ChatStyle::secondary(this));
        styled(inset->text, quote->text, kBodySize);
        inset->update();
    } else if (auto* list = qobject_cast<MarkdownList*>(m_content)) {
        list->refresh();
    } else if (auto* table = qobject_cast<MarkdownTable*>(m_content)) {
        pending = table->refresh();
    } else if (auto* rule = dynamic_cast<RuleLine*>(m_content)) {
        rule->setScale(z);
    }
    m_awaitsLinks = pending;
}

QList<ChatText*> MarkdownBlockView::texts() const {
    QList<ChatText*> all;
    if (auto* inset = dynamic_cast<TextInset*>(m_content))
        all << inset->text;
    return all;
}

CodeCard* MarkdownBlockView::codeCard() const { return qobject_cast<CodeCard*>(m_content); }
MarkdownTable* MarkdownBlockView::table() const { return qobject_cast<MarkdownTable*>(m_content); }
MarkdownList* MarkdownBlockView::list() const { return qobject_cast<MarkdownList*>(m_content); }

void MarkdownBlockView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange &&
        (ChatStyle::isDark(this) != m_dark || ChatStyle::tint(this) != m_tint)) {
        m_dark = ChatStyle::isDark(this);
        m_tint = ChatStyle::tint(this);
        refresh();
    }
}

} // namespace kestro
