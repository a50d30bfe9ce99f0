#pragma once

#include "chat/ChatMedia.h"
#include "chat/ChatMediaExtractor.h"
#include "chat/engine/ChatMessage.h"
#include "platform/Background.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestro {

// The media of assistant messages, found off the main thread (the scan asks
// the file system whether each named file exists) and kept for a few seconds
// per message: rows built again while scrolling, or a message that changed
// in a way the scan does not see, get the answer at once. After that a row
// that asks again gets a fresh scan, so a file the agent wrote afterwards
// still shows. Main thread only, but for the scan itself.
//
// A message that is still streaming is read on from where its last scan
// settled: what came before is kept, with the items it named, so each scan
// costs what arrived since the last one rather than the whole reply. Once
// the message ends it is scanned whole again, once.
class ChatMediaScans {
public:
    // Runs on the background pool with copies of its arguments, for
    // messages that are not streaming.
    using Scan = std::function<QList<ChatMedia>(const ChatMessage& message, const QString& folder)>;
    // Milliseconds on a clock that only moves forward.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kLifetimeMs = 5000;

    // The scans every row shares, with ChatMediaExtractor's scan.
    static ChatMediaScans& shared();

    explicit ChatMediaScans(Scan scan, Clock clock = {}, qint64 lifetimeMs = kLifetimeMs);

    // What a message's media depend on: its texts, and the files its writing
    // calls name with whether each call has ended; and whether it streams.
    // While it streams, texts and call inputs are told apart by their length
    // and a sample of their characters, so this costs the same for a long
    // reply as for a short one; once finished, by all of their text (a long
    // one by its length and a digest, so a reply of megabytes held by the
    // message is never copied here).
    static QString fingerprint(const ChatMessage& message);

    // The answer kept for this content of the message in `folder`, while it
    // is fresh.
    std::optional<QList<ChatMedia>> cached(const ChatMessage& message, const QString& folder) const;
    // The scan of the message as background work; its result is kept, then
    // handed to `show` (on the thread the job's result is applied on).
    Background::Job job(const ChatMessage& message, const QString& folder,
                        std::function<void(const QList<ChatMedia>&)> show);

    int keptCount() const { return int(m_kept.size()); }

    // What a scan of a streaming message settled in one of its texts.
    struct TextProgress {
        QString blockID;
        // How much of the text was read, and its sample then.
        qsizetype length = 0;
        quint64 sample = 0;
        // The text up to here is settled; the items found before it and
        // after it.
        qsizetype settled = 0;
        QList<ChatMediaExtractor::Resolved> settledItems;
        QList<ChatMediaExtractor::Resolved> restItems;
    };

private:
    struct Kept {
        QString fingerprint;
        QString folder;
        QList<ChatMedia> media;
        qint64 at = 0;
        QList<TextProgress> texts;
    };
    Background::Job streamingJob(const ChatMessage& message, const QString& folder,
                                 std::function<void(const QList<ChatMedia>&)> show);
    void keep(const QString& messageID, Kept kept);

    Scan m_scan;
    Clock m_clock;
    qint64 m_lifetime;
    QHash<QString, Kept> m_kept;
};

} // namespace kestro
