#include "chat/ChatSessions.h"

#include "chat/engine/ChatJson.h"
#include "chat/engine/ClaudeChat.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::ChatSessions {

namespace {

constexpr qsizetype maxNameLength = 200;

bool isAsciiLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The 32-bit string hash of the agent's runtime over UTF-16 units.
qint32 stringHash(const QString& text) {
    quint32 h = 0;
    for (const QChar c : text)
        h = 31 * h + c.unicode();
    return qint32(h);
}

bool contains(QByteArrayView line, std::string_view marker) {
    return ::memmem(line.data(), size_t(line.size()), marker.data(), marker.size()) != nullptr;
}

// Reads up to `size` bytes at `offset`; less when the file ends or fails.
QByteArray readAt(int fd, qint64 offset, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// The text of the first prompt a user line carries, or none.
std::optional<QString> promptText(const ChatJson::Object& line) {
    using namespace ChatJson;
    if (flag(line, "isMeta") || flag(line, "isSidechain"))
        return std::nullopt;
    const std::optional<Object> message = object(line, "message");
    if (!message)
        return std::nullopt;
    std::optional<QString> text = string(*message, "content");
    if (!text) {
        const std::optional<Array> content = array(*message, "content");
        if (!content)
            return std::nullopt;
        for (const Element element : *content) {
            Object block;
            if (element.get_object().get(block) != simdjson::SUCCESS || stringView(block, "type") != "text")
                continue;
            text = string(block, "text");
            break;
        }
    }
    if (!text || text->startsWith(u'<') || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString directory(const QString& folder, const QString& projects) {
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    QString name(path.size(), u'-');
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isAsciiLetterOrDigit(path[i].unicode()))
            name[i] = path[i];
    }
    if (name.size() > maxNameLength) {
        const qint64 hash = stringHash(path);
        name = name.left(maxNameLength) + u'-' + QString::number(hash < 0 ? -hash : hash, 36);
    }
    return QDir(projects).filePath(name);
}

QList<ChatPastSession> list(const QString& folder, const QString& projects, const QSet<ClaudeSessionID>& excluding,
                            int limit) {
    struct Candidate {
        QString id;
        QString path;
        QDateTime date;
    };
    QList<Candidate> candidates;
    const QDir dir(directory(folder, projects));
    // Sorted by name, so that sessions of equal dates keep one order.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = file.fileName();
        if (!name.endsWith(QLatin1StringView(".jsonl")))
            continue;
        const std::optional<ClaudeSessionID> id = ClaudeSessionID::parse(name.chopped(6));
        if (!id || excluding.contains(*id))
            continue;
        candidates.append({id->key(), file.filePath(), file.lastModified()});
    }
    // A date that could not be read sorts as the oldest.
    const auto time = [](const QDateTime& date) {
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&time](const Candidate& a, const Candidate& b) { return time(a.date) > time(b.date); });
    QList<ChatPastSession> sessions;
    for (const Candidate& candidate : candidates) {
        if (sessions.size() >= limit)
            break;
        if (std::optional<QString> found = title(candidate.path))
            sessions.append({candidate.id, *found, candidate.date});
    }
    return sessions;
}

std::optional<QString> title(const QString& file) {
    const int fd = RegularFile::openForReading(file);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    const QByteArray head = readAt(fd, 0, std::min(size, titleBytes));
    const QByteArray tail = size > titleBytes ? readAt(fd, size - titleBytes, titleBytes) : QByteArray();
    ::close(fd);
    return title(head, tail);
}

std::optional<QString> title(QByteArrayView head, QByteArrayView tail) {
    // Only lines written with these exact bytes are decoded; the agent
    // writes compact JSON.
    constexpr std::string_view customMarker = R"("type":"custom-title")";
    constexpr std::string_view automaticMarker = R"("type":"ai-title")";
    constexpr std::string_view userMarker = R"("type":"user")";
    std::optional<QString> custom, automatic, prompt;
    simdjson::dom::parser parser;
    for (const QByteArrayView part : {head, tail}) {
        qsizetype start = 0;
        while (start < part.size()) {
            qsizetype end = part.indexOf('\n', start);
            if (end < 0)
                end = part.size();
            const QByteArrayView line = part.sliced(start, end - start);
            start = end + 1;
            if (line.isEmpty())
                continue;
            const bool titled = contains(line, customMarker) || contains(line, automaticMarker);
            if (!titled && (prompt || !contains(line, userMarker)))
                continue;
            ChatJson::Object object;
            if (parser.parse(line.data(), size_t(line.size()), true).get_object().get(object) != simdjson::SUCCESS)
                continue;
            const std::optional<std::string_view> type = ChatJson::stringView(object, "type");
            if (type == "custom-title") {
                if (auto text = ChatJson::string(object, "customTitle"))
                    custom = std::move(text);
            } else if (type == "ai-title") {
                if (auto text = ChatJson::string(object, "aiTitle"))
                    automatic = std::move(text);
            } else if (type == "user" && !prompt) {
                if (const std::optional<QString> text = promptText(object))
                    prompt = ClaudeChat::title(*text);
            }
        }
    }
    for (const std::optional<QString>& candidate : {custom, automatic, prompt}) {
        if (candidate) {
            const QString trimmed = candidate->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

} // namespace kestro::ChatSessions
