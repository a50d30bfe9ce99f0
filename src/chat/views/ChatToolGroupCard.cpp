#include "chat/views/ChatToolGroupCard.h"

#include "chat/ToolPresentation.h"
#include "chat/ToolRun.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/FoldingArea.h"
#include "chat/views/HeaderText.h"
#include "chat/views/StatusMark.h"
#include "chat/views/ToolCardHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestro {

ChatToolGroupCard::ChatToolGroupCard(const QList<ChatToolCall>& calls, QWidget* parent)
    : QWidget(parent), m_header(new ToolCardHeader(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_header);
    m_header->setGroupStyle(true);
    m_title = new HeaderText(m_header, HeaderText::Style::secondary);
    m_header->titleRow()->addWidget(m_title);
    connect(m_header, &QAbstractButton::clicked, this, &ChatToolGroupCard::toggle);

    m_fold = new FoldingArea(
        [this](QWidget* parent) {
            auto* members = new QWidget(parent);
            auto* list = new QVBoxLayout(members);
            const double z = ChatContext::scaleOf(this);
            list->setContentsMargins(ChatStyle::pixels(14, z), 0, 0, 0);
            list->setSpacing(ChatStyle::pixels(4, z));
            for (const ChatToolCall& call : m_calls)
                list->addWidget(new ChatToolCard(call, members));
            return members;
        },
        this);
    column->addWidget(m_fold);
    m_calls = calls;
    showHeader();
    ChatContext::follow(this, [this] { applyScale(); });
}

const QSet<QString>& ChatToolGroupCard::foldable() { return ToolRun::foldable(); }

QString ChatToolGroupCard::title(const QList<ChatToolCall>& calls) { return ToolRun::title(calls); }

QString ChatToolGroupCard::title() const { return m_title->text(); }

void ChatToolGroupCard::setCalls(const QList<ChatToolCall>& calls) {
    if (calls == m_calls)
        return;
    m_calls = calls;
    showHeader();
    fillMembers();
}

void ChatToolGroupCard::showHeader() {
    if (m_calls.isEmpty())
        return;
    m_header->setSymbol(ToolPresentation(m_calls.first()).symbol);
    m_title->setText(title(m_calls));
    m_header->setAccessibleName(m_title->text());
    m_header->statusMark()->setStatus(ToolRun::status(m_calls));
}

// The open group's cards follow the calls: each card keeps its call's id,
// so an open card stays open as its call updates.
void ChatToolGroupCard::fillMembers() {
    QWidget* members = m_fold->content();
    if (!members)
        return;
    auto* list = static_cast<QVBoxLayout*>(members->layout());
    QList<ChatToolCard*> cards = memberCards();
    for (qsizetype i = 0; i < m_calls.size(); ++i) {
        if (i < cards.size() && cards[i]->call().id == m_calls[i].id) {
            cards[i]->setCall(m_calls[i]);
            continue;
        }
        for (qsizetype k = i; k < cards.size(); ++k)
            delete cards[k];
        cards.erase(cards.begin() + i, cards.end());
        auto* card = new ChatToolCard(m_calls[i], members);
        list->addWidget(card);
        cards.append(card);
    }
    for (qsizetype k = m_calls.size(); k < cards.size(); ++k)
        delete cards[k];
}

void ChatToolGroupCard::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setOpen(expanded);
    m_fold->setOpen(expanded);
}

QList<ChatToolCard*> ChatToolGroupCard::memberCards() const {
    QList<ChatToolCard*> cards;
    if (QWidget* members = m_fold->content())
        for (int i = 0; i < members->layout()->count(); ++i)
            if (auto* card = qobject_cast<ChatToolCard*>(members->layout()->itemAt(i)->widget()))
                cards.append(card);
    return cards;
}

void ChatToolGroupCard::applyScale() {
    const double z = ChatContext::scaleOf(this);
    static_cast<QVBoxLayout*>(layout())->setSpacing(ChatStyle::pixels(4, z));
    m_fold->box()->setContentsMargins(0, 0, 0, 0);
}

} // namespace kestro
