#pragma once

// The session file reader as it was before lines were decoded on helper
// threads: one 4 MiB read buffer, zero-filled, and every line decoded and
// applied in turn on the calling thread. Kept as the baseline that the
// loading benchmarks compare the reader with.

#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatProtocolPrivate.h"
#include "chat/engine/ChatTranscript.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <string>
#include <string_view>

namespace kestro::previous {

inline bool isKeptLine(std::string_view line) {
    static constexpr std::string_view key = R"(type":")";
    const char* const end = line.data() + line.size();
    const char* from = line.data();
    while (const void* hit = memmem(from, size_t(end - from), key.data(), key.size())) {
        const char* at = static_cast<const char*>(hit);
        const std::string_view before(line.data(), size_t(at - line.data()));
        const std::string_view value(at + key.size(), size_t(end - at) - key.size());
        if (before.ends_with(R"("sub)")) {
            if (value.starts_with(R"(informational")") || value.starts_with(R"(local_command")"))
                return true;
        } else if (before.ends_with('"')) {
            if (value.starts_with(R"(user")") || value.starts_with(R"(assistant")") ||
                value.starts_with(R"(queued_command")"))
                return true;
        }
        from = at + key.size();
    }
    return false;
}

inline void replayLine(ChatTranscript& transcript, std::string_view line, bool sidechains) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (line.starts_with(byteOrderMark))
        line.remove_prefix(byteOrderMark.size());
    if (line.empty() || !isKeptLine(line))
        return;
    for (const ChatEvent& event : ChatProtocol::decode(line, true, sidechains))
        transcript.apply(event);
}

inline size_t lineEnd(std::string_view data) {
    const char* begin = data.data();
    const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', data.size()));
    const size_t line = feed ? size_t(feed - begin) : data.size();
    if (const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', line)))
        return size_t(nul - begin);
    return feed ? line : std::string_view::npos;
}

inline ChatTranscript replayLines(QIODevice& device, bool sidechains) {
    constexpr qint64 maxLine = 64 * 1024 * 1024;
    constexpr qint64 chunk = 4 * 1024 * 1024;
    ChatTranscript transcript;
    std::string buffer;
    bool skipping = false;
    std::string piece(size_t(chunk), '\0');
    while (true) {
        const qint64 got = device.read(piece.data(), chunk);
        if (got <= 0)
            break;
        std::string_view data(piece.data(), size_t(got));
        while (!data.empty()) {
            const size_t newline = lineEnd(data);
            const std::string_view part = data.substr(0, newline);
            if (!skipping) {
                if (qint64(buffer.size() + part.size()) > maxLine) {
                    buffer.clear();
                    skipping = true;
                } else if (newline != std::string_view::npos && buffer.empty()) {
                    replayLine(transcript, part, sidechains);
                } else {
                    buffer.append(part);
                }
            }
            if (newline == std::string_view::npos)
                break;
            if (!skipping && !buffer.empty()) {
                replayLine(transcript, buffer, sidechains);
                buffer.clear();
            }
            skipping = false;
            data.remove_prefix(newline + 1);
        }
    }
    if (!skipping && !buffer.empty())
        replayLine(transcript, buffer, sidechains);
    transcript.finishTurn();
    return transcript;
}

// Loads the session file at `path` and its subagents' files beside it.
inline ChatTranscript load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ChatTranscript transcript = replayLines(file, false);
    const QDir folder(path.chopped(6) + QStringLiteral("/subagents"));
    for (const QString& meta : folder.entryList({QStringLiteral("agent-*.meta.json")}, QDir::Files, QDir::Name)) {
        QFile metaFile(folder.filePath(meta));
        if (!metaFile.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject info = QJsonDocument::fromJson(metaFile.read(1024 * 1024)).object();
        const QJsonValue toolID = info.value(QLatin1String("toolUseId"));
        QFile lines(folder.filePath(meta.chopped(10) + QStringLiteral(".jsonl")));
        if (!toolID.isString() || !lines.open(QIODevice::ReadOnly))
            continue;
        ChatTranscript child = replayLines(lines, true);
        const QJsonValue description = info.value(QLatin1String("description"));
        const qsizetype at = transcript.subagentIndex(
            toolID.toString(), description.isString() ? std::optional(description.toString()) : std::nullopt);
        transcript.subagents[at].messages = child.messages;
        transcript.children.insert(toolID.toString(), std::move(child));
    }
    return transcript;
}

} // namespace kestro::previous
