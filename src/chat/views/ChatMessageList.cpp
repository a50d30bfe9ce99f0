#include "chat/views/ChatMessageList.h"

#include "chat/views/ChatBanner.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/WorkingRow.h"

namespace kestro {

ChatMessageList::ChatMessageList(Opener::Function opener, QWidget* parent)
    : TranscriptList(
          Delegate{
              [this](const QString& key, QWidget* parent) { return build(key, parent); },
              [this](const QString& key, QWidget* row) { refresh(key, row); },
              [this](const QString& key, QWidget* row) { retire(key, row); },
          },
          parent),
      m_opener(std::move(opener)) {
    rebuild();
}

int ChatMessageList::leadingCount() const { return showsLoading() ? 2 : 1; }

const ChatMessage* ChatMessageList::message(const QString& id) const {
    if (!m_indexed) {
        m_byID.clear();
        m_byID.reserve(m_messages.size());
        for (qsizetype i = 0; i < m_messages.size(); ++i)
            m_byID.insert(m_messages[i].id, i);
        m_indexed = true;
    }
    const qsizetype at = m_byID.value(id, -1);
    return at >= 0 ? &m_messages[at] : nullptr;
}

void ChatMessageList::rebuild() {
    QList<Row> rows{Row{bannerKey()}};
    if (showsLoading())
        rows.append(Row{loadingKey()});
    rows.reserve(rows.size() + m_messages.size());
    for (const ChatMessage& m : std::as_const(m_messages))
        rows.append(Row{m.id});
    setRows(rows);
}

void ChatMessageList::setMessages(const QList<ChatMessage>& messages) {
    m_messages = messages;
    m_indexed = false;
    rebuild();
    m_opened.clear();
}

void ChatMessageList::setMessages(const QList<ChatMessage>& messages, const ChatTranscriptChange& change) {
    if (change.reset)
        return setMessages(messages);
    m_messages = messages;
    if (!change.touchesMessages())
        return;
    const bool structural = change.prepended > 0 || !change.appended.isEmpty() || !change.removed.isEmpty();
    if (structural)
        m_indexed = false;
    showLoadingRow();
    const int lead = leadingCount();
    if (change.prepended > 0) {
        QList<Row> earlier;
        for (qsizetype i = 0; i < change.prepended && i < m_messages.size(); ++i)
            earlier.append(Row{m_messages[i].id});
        insertRows(lead, earlier);
    }
    for (const QString& id : change.removed) {
        m_opened.remove(id);
        if (const int at = indexOf(id); at >= lead)
            removeRows(at, 1);
    }
    for (const QString& id : change.appended) {
        if (indexOf(id) >= 0)
            touch(id);
        else
            insertRows(rowCount(), {Row{id}});
    }
    for (const QString& id : change.changed)
        touch(id);
    // A change this list cannot follow (a message id seen twice) shows anew.
    if (rowCount() != lead + m_messages.size())
        rebuild();
}

void ChatMessageList::setStatus(const ChatStatusInfo& status) {
    if (status == m_status)
        return;
    m_status = status;
    touch(bannerKey());
}

void ChatMessageList::setLoadingHistory(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    showLoadingRow();
}

void ChatMessageList::showLoadingRow() {
    const int at = indexOf(loadingKey());
    if (showsLoading() && at < 0)
        insertRows(1, {Row{loadingKey()}});
    else if (!showsLoading() && at >= 0)
        removeRows(at, 1);
}

QWidget* ChatMessageList::build(const QString& key, QWidget* parent) {
    if (key == bannerKey()) {
        auto* banner = new ChatBanner(m_opener, parent);
        banner->setStatus(m_status);
        return banner;
    }
    if (key == loadingKey())
        return new WorkingRow(loadingText(), parent);
    const ChatMessage* shown = message(key);
    auto* row = new ChatMessageRow(shown ? *shown : ChatMessage{key}, parent);
    if (const auto opened = m_opened.constFind(key); opened != m_opened.cend())
        row->reopen(*opened);
    return row;
}

void ChatMessageList::refresh(const QString& key, QWidget* row) {
    if (key == bannerKey())
        static_cast<ChatBanner*>(row)->setStatus(m_status);
    else if (key != loadingKey())
        if (const ChatMessage* shown = message(key))
            static_cast<ChatMessageRow*>(row)->setMessage(*shown);
}

void ChatMessageList::retire(const QString& key, QWidget* row) {
    if (key == bannerKey() || key == loadingKey())
        return;
    const QSet<QString> opened = static_cast<ChatMessageRow*>(row)->openRows();
    if (opened.isEmpty())
        m_opened.remove(key);
    else
        m_opened.insert(key, opened);
}

ChatBanner* ChatMessageList::banner() const { return static_cast<ChatBanner*>(rowWidget(bannerKey())); }

ChatMessageRow* ChatMessageList::messageRow(const QString& id) const {
    if (id == bannerKey() || id == loadingKey())
        return nullptr;
    return static_cast<ChatMessageRow*>(rowWidget(id));
}

} // namespace kestro
