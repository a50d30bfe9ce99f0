#include "chat/ChatMediaScans.h"

#include "chat/ChatMediaExtractor.h"

#include <QElapsedTimer>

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
    QString print;
    for (const ChatBlock& block : message.blocks) {
        if (const auto* text = block.as<ChatBlock::Text>()) {
            print += QChar(0xFFFE);
            print += text->text;
        } else if (const ChatToolCall* call = block.toolCall()) {
            print += QChar(0xFFFF);
            print += call->name + QChar(0) + call->inputJSON + QChar(0) + call->filePath.value_or(QString()) + QChar(0) +
                     QString::number(int(call->status));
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
    const QString id = message.id;
    QString print = fingerprint(message);
    return Background::Job::of([scan = m_scan, message, folder] { return scan(message, folder); },
                               [this, id, folder, print = std::move(print), show = std::move(show)](QList<ChatMedia> media) {
                                   keep(id, Kept{print, folder, media, m_clock()});
                                   show(media);
                               });
}

void ChatMediaScans::keep(const QString& messageID, Kept kept) {
    const qint64 now = kept.at;
    for (auto it = m_kept.begin(); it != m_kept.end();)
        it = now - it->at >= m_lifetime ? m_kept.erase(it) : std::next(it);
    m_kept.insert(messageID, std::move(kept));
}

} // namespace kestro
