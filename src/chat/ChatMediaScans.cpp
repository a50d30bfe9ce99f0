#include "chat/ChatMediaScans.h"

#include "chat/ChatMediaExtractor.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace kestro {

namespace {

qint64 monotonicMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// 64-bit FNV-1a of the length, the first and last 32 units and 16 spread
// between: enough to tell a text from what it grew out of, or from another
// one, without reading a long one whole.
quint64 textSample(QStringView text) {
    quint64 hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](quint64 value) {
        for (int i = 0; i < 8; ++i, value >>= 8) {
            hash ^= value & 0xff;
            hash *= 0x100000001b3ULL;
        }
    };
    const qsizetype n = text.size();
    mix(quint64(n));
    constexpr qsizetype kEnds = 32;
    constexpr qsizetype kSpread = 16;
    for (qsizetype i = 0; i < std::min(n, kEnds); ++i)
        mix(text[i].unicode());
    for (qsizetype i = std::max(kEnds, n - kEnds); i < n; ++i)
        mix(text[i].unicode());
    if (n > 2 * kEnds)
        for (qsizetype k = 1; k < kSpread; ++k)
            mix(text[n * k / kSpread].unicode());
    return hash;
}

QString sampleOf(QStringView text) {
    return QString::number(text.size()) + QLatin1Char(':') + QString::number(textSample(text), 16);
}

// A finished text as it is told apart: a short one as it is, a long one by
// its length and a digest of all of it, so that a reply of megabytes is
// not copied each time the question is asked.
QString digestOf(const QString& text) {
    constexpr qsizetype kKeptWhole = 256;
    if (text.size() <= kKeptWhole)
        return text;
    return QString::number(text.size()) + QLatin1Char('#') + QString::number(qHash(QStringView(text), 0), 16);
}

bool isWritingCall(const ChatToolCall& call) {
    return call.name == QLatin1String("Write") || call.name == QLatin1String("NotebookEdit");
}

// One source of a streaming message as the pool reads it: a text from
// where its last scan settled, or a file a call wrote.
struct StreamedSource {
    std::optional<ChatToolCall> call;
    QString blockID;
    std::optional<ChatMediaScans::TextProgress> base;
    // The text from the base's settled point on; all of it without a base;
    // nothing when the text is as the base read it.
    QString rest;
    qsizetype length = 0;
    quint64 sample = 0;
};

struct StreamedMedia {
    QList<ChatMedia> media;
    QList<ChatMediaScans::TextProgress> texts;
};

StreamedMedia readOn(const QList<StreamedSource>& sources, const QString& messageID, const QString& folder) {
    namespace mx = ChatMediaExtractor;
    StreamedMedia out;
    mx::MediaList items(messageID);
    for (const StreamedSource& source : sources) {
        if (source.call) {
            const std::optional<QString> path = source.call->filePath ? source.call->filePath
                                                                      : mx::filePath(source.call->inputJSON);
            if (path)
                items.add(mx::resolvedFile(*path, folder));
            continue;
        }
        ChatMediaScans::TextProgress text;
        if (source.base && source.base->length == source.length) {
            text = *source.base;
        } else {
            const qsizetype from = source.base ? source.base->settled : 0;
            if (source.base)
                text.settledItems = source.base->settledItems;
            const mx::TextScan scanned = mx::scan(source.rest, source.length);
            for (const auto& [at, candidate] : scanned.found)
                if (std::optional<mx::Resolved> item = mx::resolved(candidate, folder))
                    (at < scanned.settled ? text.settledItems : text.restItems).append(std::move(*item));
            text.blockID = source.blockID;
            text.length = source.length;
            text.sample = source.sample;
            text.settled = from + scanned.settled;
        }
        for (const QList<mx::Resolved>* part : {&text.settledItems, &text.restItems})
            for (const mx::Resolved& item : *part)
                items.add(item);
        out.texts.append(std::move(text));
    }
    out.media = items.items();
    return out;
}

} // namespace

ChatMediaScans& ChatMediaScans::shared() {
    static ChatMediaScans* const scans = new ChatMediaScans(
        [](const ChatMessage& message, const QString& folder) { return ChatMediaExtractor::media(message, folder); });
    return *scans;
}

ChatMediaScans::ChatMediaScans(Scan scan, Clock clock, qint64 lifetimeMs)
    : m_scan(std::move(scan)), m_clock(clock ? std::move(clock) : Clock(monotonicMs)), m_lifetime(lifetimeMs) {}

QString ChatMediaScans::fingerprint(const ChatMessage& message) {
    // Separators that no text holds keep "ab" + "c" apart from "a" + "bc".
    // A streaming reply, asked after every piece, is told apart by samples;
    // a finished one, asked once in a while, by all of its text.
    const bool streaming = message.isStreaming;
    const auto content = [streaming](const QString& text) { return streaming ? sampleOf(text) : digestOf(text); };
    QString print = streaming ? QStringLiteral("s") : QStringLiteral("f");
    for (const ChatBlock& block : message.blocks) {
        if (const auto* text = block.as<ChatBlock::Text>()) {
            print += QChar(0xFFFE) + text->id + QChar(0) + content(text->text);
        } else if (const ChatToolCall* call = block.toolCall()) {
            print += QChar(0xFFFF);
            print += call->name + QChar(0) + content(call->inputJSON) + QChar(0) + call->filePath.value_or(QString()) +
                     QChar(0) + QString::number(int(call->status));
        }
    }
    return print;
}

std::optional<QList<ChatMedia>> ChatMediaScans::cached(const ChatMessage& message, const QString& folder) const {
    const auto kept = m_kept.constFind(message.id);
    if (kept == m_kept.cend() || m_clock() - kept->at >= m_lifetime || kept->folder != folder ||
        kept->fingerprint != fingerprint(message))
        return std::nullopt;
    return kept->media;
}

Background::Job ChatMediaScans::job(const ChatMessage& message, const QString& folder,
                                    std::function<void(const QList<ChatMedia>&)> show) {
    if (message.isStreaming)
        return streamingJob(message, folder, std::move(show));
    const QString id = message.id;
    QString print = fingerprint(message);
    return Background::Job::of([scan = m_scan, message, folder] { return scan(message, folder); },
                               [this, id, folder, print = std::move(print), show = std::move(show)](QList<ChatMedia> media) {
                                   keep(id, Kept{print, folder, media, m_clock()});
                                   show(media);
                               });
}

// Each text goes on from what the last scan of the message in this folder
// settled when the text still begins as it did then; else it is read whole.
// The job gets copies of the unsettled ends only, so the live texts stay
// unshared while it runs.
Background::Job ChatMediaScans::streamingJob(const ChatMessage& message, const QString& folder,
                                             std::function<void(const QList<ChatMedia>&)> show) {
    const auto kept = m_kept.constFind(message.id);
    const QList<TextProgress> none;
    const QList<TextProgress>& read = kept != m_kept.cend() && kept->folder == folder ? kept->texts : none;
    QList<StreamedSource> sources;
    for (const ChatBlock& block : message.blocks) {
        if (const auto* text = block.as<ChatBlock::Text>()) {
            StreamedSource source;
            source.blockID = text->id;
            source.length = text->text.size();
            source.sample = textSample(text->text);
            const auto base = std::find_if(read.cbegin(), read.cend(),
                                           [&](const TextProgress& progress) { return progress.blockID == text->id; });
            if (base != read.cend() && base->length <= source.length &&
                textSample(QStringView(text->text).first(base->length)) == base->sample) {
                source.base = *base;
                if (base->length < source.length)
                    source.rest = text->text.mid(base->settled);
            } else {
                source.rest = text->text;
            }
            sources.append(std::move(source));
        } else if (const ChatToolCall* call = block.toolCall(); call && isWritingCall(*call)) {
            StreamedSource source;
            source.call = *call;
            sources.append(std::move(source));
        }
    }
    const QString id = message.id;
    QString print = fingerprint(message);
    return Background::Job::of(
        [sources = std::move(sources), id, folder] { return readOn(sources, id, folder); },
        [this, id, folder, print = std::move(print), show = std::move(show)](StreamedMedia read) {
            keep(id, Kept{print, folder, read.media, m_clock(), std::move(read.texts)});
            show(read.media);
        });
}

void ChatMediaScans::keep(const QString& messageID, Kept kept) {
    const qint64 now = kept.at;
    for (auto it = m_kept.begin(); it != m_kept.end();)
        it = now - it->at >= m_lifetime ? m_kept.erase(it) : std::next(it);
    m_kept.insert(messageID, std::move(kept));
}

} // namespace kestro
