#pragma once

#include "chat/ChatStatusInfo.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatTranscriptChange.h"
#include "chat/views/TranscriptList.h"
#include "platform/Opener.h"

#include <QHash>
#include <QSet>

namespace kestro {

class ChatBanner;
class ChatMessageRow;

// The conversation as a lazily built list: the banner first (4 × z more
// room below it once there are messages), then, while the saved
// conversation loads into an empty chat, the row "Loading the
// conversation…", then one row per message, then the trailing row, if any:
// the agent at work or the chat's failure. Told what each change of the
// transcript did, it touches only those rows; a row built again (after it
// left the view) opens what the user had opened in it.
class ChatMessageList : public TranscriptList {
    Q_OBJECT
public:
    // The row after the messages.
    struct Trailing {
        enum class Kind { none, working, failure };
        Kind kind = Kind::none;
        // The working row's label, or the failure's text.
        QString text;
        bool operator==(const Trailing&) const = default;
    };

    explicit ChatMessageList(Opener::Function opener, QWidget* parent = nullptr);

    // The messages after `change`; without a change, anew.
    void setMessages(const QList<ChatMessage>& messages, const ChatTranscriptChange& change);
    void setMessages(const QList<ChatMessage>& messages);
    void setStatus(const ChatStatusInfo& status);
    void setLoadingHistory(bool loading);
    void setTrailing(const Trailing& trailing);
    const Trailing& trailing() const { return m_trailing; }

    const QList<ChatMessage>& messages() const { return m_messages; }
    // The built views, if any.
    ChatBanner* banner() const;
    ChatMessageRow* messageRow(const QString& id) const;
    // The working or failure row while it is built.
    QWidget* trailingRow() const;

    static QString bannerKey() { return QStringLiteral("\x01" "banner"); }
    static QString loadingKey() { return QStringLiteral("\x01" "loading"); }
    static QString loadingText() { return QStringLiteral("Loading the conversation…"); }
    static QString workingKey() { return QStringLiteral("\x01" "working"); }
    static QString failureKey() { return QStringLiteral("\x01" "failure"); }

private:
    QWidget* build(const QString& key, QWidget* parent);
    void refresh(const QString& key, QWidget* row);
    void retire(const QString& key, QWidget* row);
    // The message a row shows, by the row's key.
    const ChatMessage* message(const QString& key) const;
    void index() const;
    // The keys of the rows of messages with this id (more than one when
    // the id repeats).
    QStringList keysOf(const QString& id) const;
    QList<Row> messageRows(qsizetype from, qsizetype to) const;
    // Takes the changed messages from `messages` in place; false when the
    // two lists are not in step (then the whole list is taken).
    bool takeChanged(const QList<ChatMessage>& messages, const QSet<QString>& changed);
    // Every row: the banner, the loading row when shown, the messages.
    QList<Row> allRows() const;
    bool showsLoading() const { return m_loading && m_messages.isEmpty(); }
    int leadingCount() const;
    QString trailingKey() const;
    static bool isMessageKey(const QString& key);
    int trailingCount() const { return m_trailing.kind == Trailing::Kind::none ? 0 : 1; }
    void padBanner(QWidget* banner) const;
    void rebuild();
    void showLoadingRow();

    Opener::Function m_opener;
    QList<ChatMessage> m_messages;
    // Each message's row key: its id, made unique when the id repeats
    // (a session file can hold the same message twice), and the reverse.
    mutable QStringList m_keys;
    mutable QHash<QString, qsizetype> m_byKey;
    // How often each repeated id occurs; empty when every id is unique.
    mutable QHash<QString, int> m_repeats;
    mutable bool m_indexed = false;
    ChatStatusInfo m_status;
    bool m_loading = false;
    Trailing m_trailing;
    // What the user opened in rows that are not built now.
    QHash<QString, QSet<QString>> m_opened;
};

} // namespace kestro
