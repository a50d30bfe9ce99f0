#include "chat/views/ChatMessageList.h"

#include "chat/views/ChatBanner.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatFailureRow.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/WorkingRow.h"

#include <QLayout>

#include <algorithm>

namespace kestro {

namespace {

// The key of the `n`th repeat of a message id (the first keeps the id): the
// leading control character keeps it apart from every real id.
QString repeatedMessageKey(const QString& id, int n) {
    return id + QStringLiteral("\x01") + QString::number(n);
}

// Between the banner and the first message, beyond the rows' spacing.
constexpr double kListBannerGap = 4;

} // namespace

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

QString ChatMessageList::trailingKey() const {
    switch (m_trailing.kind) {
    case Trailing::Kind::working:
        return workingKey();
    case Trailing::Kind::failure:
        return failureKey();
    case Trailing::Kind::none:
        break;
    }
    return {};
}

void ChatMessageList::index() const {
    if (m_indexed)
        return;
    m_keys.clear();
    m_byKey.clear();
    m_repeats.clear();
    m_keys.reserve(m_messages.size());
    m_byKey.reserve(m_messages.size());
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const QString& id = m_messages[i].id;
        QString key = id;
        if (m_byKey.contains(id)) {
            int& seen = m_repeats[id];
            seen = std::max(seen, 1) + 1;
            key = repeatedMessageKey(id, seen - 1);
        }
        m_byKey.insert(key, i);
        m_keys.append(std::move(key));
    }
    m_indexed = true;
}

const ChatMessage* ChatMessageList::message(const QString& key) const {
    index();
    const qsizetype at = m_byKey.value(key, -1);
    return at >= 0 ? &m_messages[at] : nullptr;
}

QStringList ChatMessageList::keysOf(const QString& id) const {
    index();
    QStringList keys{id};
    for (int n = 1; n < m_repeats.value(id, 1); ++n)
        keys.append(repeatedMessageKey(id, n));
    return keys;
}

QList<TranscriptList::Row> ChatMessageList::messageRows(qsizetype from, qsizetype to) const {
    index();
    QList<Row> rows;
    rows.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        rows.append(Row{m_keys[i]});
    return rows;
}

QList<TranscriptList::Row> ChatMessageList::allRows() const {
    QList<Row> rows{Row{bannerKey()}};
    if (showsLoading())
        rows.append(Row{loadingKey()});
    rows += messageRows(0, m_messages.size());
    if (trailingCount() > 0)
        rows.append(Row{trailingKey()});
    return rows;
}

void ChatMessageList::rebuild() { setRows(allRows()); }

void ChatMessageList::setMessages(const QList<ChatMessage>& messages) {
    m_messages = messages;
    m_indexed = false;
    rebuild();
    m_opened.clear();
}

void ChatMessageList::setMessages(const QList<ChatMessage>& messages, const ChatTranscriptChange& change) {
    if (change.reset)
        return setMessages(messages);
    const bool firstOrLast = messages.isEmpty() != m_messages.isEmpty();
    const bool structural = change.prepended > 0 || !change.appended.isEmpty() || !change.removed.isEmpty();
    // Messages changed in place are taken one by one: a list shared with
    // the transcript would have the transcript copy all of it (thousands of
    // messages) at its next change, while a reply streams.
    if (structural || !takeChanged(messages, change.changed))
        m_messages = messages;
    if (firstOrLast)
        touch(bannerKey());
    if (!change.touchesMessages())
        return;
    if (structural)
        m_indexed = false;
    index();
    showLoadingRow();
    const int lead = leadingCount();
    for (const QString& id : change.removed)
        if (!m_byKey.contains(id))
            m_opened.remove(id);
    // Repeated ids shift the keys of their later rows: the rows are laid
    // anew, keeping what is known of every row that stays.
    bool inStep = m_repeats.isEmpty();
    if (inStep && structural) {
        if (change.prepended > 0)
            insertRows(lead, messageRows(0, std::min(change.prepended, m_messages.size())));
        for (const QString& id : change.removed)
            if (const int at = indexOf(id); at >= lead && !m_byKey.contains(id))
                removeRows(at, 1);
        for (const QString& id : change.appended)
            if (indexOf(id) < 0)
                insertRows(rowCount() - trailingCount(), {Row{id}});
        // Each message where it is in the transcript, or the rows anew.
        inStep = rowCount() == lead + m_messages.size() + trailingCount();
        for (qsizetype i = 0; inStep && i < change.prepended && i < m_messages.size(); ++i)
            inStep = indexOf(m_keys[i]) == lead + i;
        for (const QString& id : change.appended)
            inStep = inStep && indexOf(id) == lead + m_byKey.value(id, -1);
    }
    if (!inStep)
        return replaceRows(allRows());
    for (const QString& id : change.appended)
        touch(id);
    for (const QString& id : change.changed)
        for (const QString& key : keysOf(id))
            touch(key);
}

bool ChatMessageList::takeChanged(const QList<ChatMessage>& messages, const QSet<QString>& changed) {
    if (messages.size() != m_messages.size())
        return false;
    index();
    for (const QString& id : changed) {
        for (const QString& key : keysOf(id)) {
            const qsizetype at = m_byKey.value(key, -1);
            if (at < 0 || messages[at].id != id)
                return false;
            m_messages[at] = messages[at];
        }
    }
    return true;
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

void ChatMessageList::setTrailing(const Trailing& trailing) {
    if (trailing == m_trailing)
        return;
    const QString was = trailingKey();
    m_trailing = trailing;
    const QString now = trailingKey();
    if (was == now) {
        touch(now);
        return;
    }
    if (!was.isEmpty())
        removeRows(indexOf(was), 1);
    if (!now.isEmpty())
        insertRows(rowCount(), {Row{now}});
}

void ChatMessageList::padBanner(QWidget* banner) const {
    const int below = m_messages.isEmpty() ? 0 : ChatStyle::pixels(kListBannerGap, ChatContext::scaleOf(banner));
    if (QLayout* layout = banner->layout(); layout && layout->contentsMargins().bottom() != below)
        layout->setContentsMargins(0, 0, 0, below);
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
        ChatContext::follow(banner, [this, banner] { padBanner(banner); });
        return banner;
    }
    if (key == loadingKey())
        return new WorkingRow(loadingText(), parent);
    if (key == workingKey())
        return new WorkingRow(m_trailing.text, parent);
    if (key == failureKey())
        return new ChatFailureRow(m_trailing.text, parent);
    const ChatMessage* shown = message(key);
    auto* row = new ChatMessageRow(shown ? *shown : ChatMessage{key}, parent);
    if (const auto opened = m_opened.constFind(key); opened != m_opened.cend())
        row->reopen(*opened);
    return row;
}

void ChatMessageList::refresh(const QString& key, QWidget* row) {
    if (key == bannerKey()) {
        static_cast<ChatBanner*>(row)->setStatus(m_status);
        padBanner(row);
    } else if (key == workingKey()) {
        static_cast<WorkingRow*>(row)->setLabel(m_trailing.text);
    } else if (key == failureKey()) {
        static_cast<ChatFailureRow*>(row)->setText(m_trailing.text);
    } else if (key != loadingKey())
        if (const ChatMessage* shown = message(key))
            static_cast<ChatMessageRow*>(row)->setMessage(*shown);
}

bool ChatMessageList::isMessageKey(const QString& key) {
    return key != bannerKey() && key != loadingKey() && key != workingKey() && key != failureKey();
}

void ChatMessageList::retire(const QString& key, QWidget* row) {
    if (!isMessageKey(key))
        return;
    const QSet<QString> opened = static_cast<ChatMessageRow*>(row)->openRows();
    if (opened.isEmpty())
        m_opened.remove(key);
    else
        m_opened.insert(key, opened);
}

ChatBanner* ChatMessageList::banner() const { return static_cast<ChatBanner*>(rowWidget(bannerKey())); }

ChatMessageRow* ChatMessageList::messageRow(const QString& id) const {
    if (!isMessageKey(id))
        return nullptr;
    return static_cast<ChatMessageRow*>(rowWidget(id));
}

QWidget* ChatMessageList::trailingRow() const {
    const QString key = trailingKey();
    return key.isEmpty() ? nullptr : rowWidget(key);
}

} // namespace kestro
