#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatProtocolPrivate.h"
#include "chat/engine/ChatTranscript.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestro::ChatProtocol {

namespace {

// A line longer than this is not a sane session record; it is skipped
// rather than held in memory.
constexpr qint64 maxSessionLine = 64 * 1024 * 1024;
// The most a read takes in: a file's lines are decoded a read at a time.
constexpr qint64 readChunk = 4 * 1024 * 1024;
// A file up to this size is decoded by the reader alone: starting helper
// threads and handing them its lines costs more than they save.
constexpr qint64 pooledFrom = 2 * 1024 * 1024;
// Room for a line that the reader keeps after the line is done.
constexpr size_t keptBuffer = 1024 * 1024;

// Whether the line is one that a replay shows: "type" of "user",
// "assistant" or "queued_command", or "subtype" of "informational" or
// "local_command". One search for the key's tail, each hit checked in
// place, rather than a search per kind (each of which stops at every
// quote of the line).
bool isKeptLine(std::string_view line) {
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

QList<ChatEvent> sessionLineEvents(std::string_view line, bool sidechains) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (line.starts_with(byteOrderMark))
        line.remove_prefix(byteOrderMark.size());
    if (line.empty() || !isKeptLine(line))
        return {};
    return decode(line, true, sidechains);
}

std::optional<QString> effortIn(const QString& path) {
    const Expected<QByteArray> bytes = RegularFile::read(path);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue value = doc.object().value(QLatin1String("effortLevel"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> transcriptURL(const ClaudeSessionID& sessionID) {
    // The id is a UUID by its type, so its file name cannot reach another path.
    const QString fileName = sessionID.key() + QStringLiteral(".jsonl");
    const QDir projects(QDir::homePath() + QStringLiteral("/.claude/projects"));
    const QStringList entries =
        projects.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        const QString candidate = projects.filePath(entry) + u'/' + fileName;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

namespace {

// Where the first line of `data` ends, or npos. A run of NUL bytes (what a
// crash leaves in place of unwritten lines) ends a line as a line feed does:
// JSON holds none. Two plain byte searches, the second only over the line,
// instead of a search for either byte, which tests each byte in turn.
size_t sessionLineEnd(std::string_view data) {
    const char* begin = data.data();
    const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', data.size()));
    const size_t line = feed ? size_t(feed - begin) : data.size();
    if (const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', line)))
        return size_t(nul - begin);
    return feed ? line : std::string_view::npos;
}

// Threads that decode a session file's lines for the reader. Their work
// never waits on anything, so a reader on any pool can wait for them.
QThreadPool& sessionDecoders() {
    static QThreadPool* const pool = new QThreadPool;
    return *pool;
}

struct SessionLine {
    std::string_view text;
    QList<ChatEvent> events;
};

// One read of a session file and its whole lines. The lines are decoded in
// runs by whoever takes them first: helpers on the decoders' threads while
// the reader applies the read before, then the reader itself once it needs
// them, so a machine without an idle core still goes at the reader's pace.
struct SessionBatch {
    static constexpr size_t run = 64;

    // The bytes of the read, never cleared before use: a read fills them.
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    // A line begun in an earlier read and ended in this one: the batch's
    // first line.
    std::string carried;
    std::vector<SessionLine> lines;
    bool sidechains = false;
    // The first line that nobody has taken.
    std::atomic<size_t> untaken = 0;
    std::mutex mutex;
    std::condition_variable helpersDone;
    int helpers = 0; // under `mutex`

    void decodeRuns() {
        for (size_t from = untaken.fetch_add(run); from < lines.size(); from = untaken.fetch_add(run)) {
            for (size_t i = from; i < std::min(from + run, lines.size()); ++i)
                lines[i].events = sessionLineEvents(lines[i].text, sidechains);
        }
    }

    // Lets helpers on `pool` take runs of the lines; `untaken` is 0.
    void startDecoding(QThreadPool& pool) {
        const int count = int(std::min(size_t(pool.maxThreadCount()), (lines.size() + run - 1) / run));
        {
            const std::lock_guard lock(mutex);
            helpers = count;
        }
        for (int i = 0; i < count; ++i) {
            pool.start([this] {
                decodeRuns();
                const std::lock_guard lock(mutex);
                if (--helpers == 0)
                    helpersDone.notify_one();
            });
        }
    }

    // Room for a read of `size` bytes, kept from the batch's earlier reads
    // when it is enough.
    char* room(size_t size) {
        if (capacity < size) {
            bytes = std::make_unique_for_overwrite<char[]>(size);
            capacity = size;
        }
        return bytes.get();
    }

    // Decodes what the helpers have not taken, then waits for the runs
    // they did take.
    void finishDecoding() {
        decodeRuns();
        std::unique_lock lock(mutex);
        helpersDone.wait(lock, [this] { return helpers == 0; });
    }
};

// The bytes the next read should make room for: what is left of a file (one
// more, to see its end in the same read), at most a chunk.
qint64 nextRead(const QIODevice& device) {
    if (device.isSequential())
        return readChunk;
    return std::clamp(device.size() - device.pos() + 1, qint64(1), readChunk);
}

ChatTranscript replayLines(QIODevice& device, qint64 maxLine, bool sidechains) {
    ChatTranscript transcript;
    std::string buffer;
    bool skipping = false; // inside a line that is too long
    // The lines of a large file's read are decoded on the decoders' threads
    // while this thread applies those of the read before, in the file's
    // order; a small file's, by this thread as it applies them.
    const bool pooled = device.isSequential() || device.size() - device.pos() > pooledFrom;
    std::array<SessionBatch, 2> batches;
    SessionBatch* pending = nullptr;
    QList<QFuture<void>> freeing;
    auto applyBatch = [&](SessionBatch& batch) {
        batch.finishDecoding();
        for (SessionLine& line : batch.lines) {
            for (ChatEvent& event : line.events)
                transcript.apply(std::move(event));
        }
        // What the decoders made for the lines and the reader has not
        // taken is freed on their threads, beside the next batch's decoding.
        if (pooled)
            freeing.append(QtConcurrent::run(&sessionDecoders(), [lines = std::exchange(batch.lines, {})]() mutable {
                lines.clear();
            }));
        else
            batch.lines.clear();
        batch.carried.clear();
        if (batch.carried.capacity() > keptBuffer)
            std::string().swap(batch.carried); // a huge line's room goes back
    };
    for (size_t next = 0;; next ^= 1) {
        SessionBatch& batch = batches[next];
        const qint64 want = nextRead(device);
        const qint64 got = device.read(batch.room(size_t(want)), want);
        if (got <= 0)
            break;
        std::string_view data(batch.bytes.get(), size_t(got));
        while (!data.empty()) {
            const size_t newline = sessionLineEnd(data);
            const std::string_view part = data.substr(0, newline);
            if (!skipping) {
                if (qint64(buffer.size() + part.size()) > maxLine) {
                    qCWarning(lcChat) << "Skipped a session file line longer than" << maxLine << "bytes";
                    buffer.clear();
                    skipping = true;
                } else if (newline != std::string_view::npos && buffer.empty()) {
                    batch.lines.push_back({part, {}}); // the whole line lies in this read
                } else {
                    buffer.append(part);
                }
            }
            if (newline == std::string_view::npos)
                break;
            if (!skipping && !buffer.empty()) {
                // Only a read's first line can have begun in an earlier one.
                batch.carried.swap(buffer);
                batch.lines.push_back({batch.carried, {}});
                buffer.clear();
                if (buffer.capacity() > keptBuffer)
                    std::string().swap(buffer);
            }
            skipping = false;
            data.remove_prefix(newline + 1);
        }
        batch.sidechains = sidechains;
        batch.untaken = 0;
        if (pooled)
            batch.startDecoding(sessionDecoders());
        if (pending)
            applyBatch(*pending);
        pending = &batch;
    }
    if (pending)
        applyBatch(*pending);
    if (!skipping && !buffer.empty()) {
        for (ChatEvent& event : sessionLineEvents(buffer, sidechains))
            transcript.apply(std::move(event));
    }
    transcript.finishTurn();
    for (QFuture<void>& done : freeing)
        done.waitForFinished();
    return transcript;
}

// The text of the last assistant message that has one: a subagent's report.
std::optional<QString> lastReply(const ChatTranscript& transcript) {
    for (qsizetype m = transcript.messages.size() - 1; m >= 0; --m) {
        const ChatMessage& message = transcript.messages[m];
        if (message.role != ChatMessage::Role::assistant)
            continue;
        QStringList texts;
        for (const ChatBlock& block : message.blocks) {
            if (const auto* text = block.as<ChatBlock::Text>())
                texts.append(text->text);
        }
        if (!texts.isEmpty())
            return texts.join(u'\n');
    }
    return std::nullopt;
}

// The agent keeps each subagent's conversation in a file of its own beside the
// session file ("<session>/subagents/agent-<id>.jsonl"), with a ".meta.json"
// that names the tool call which started it. Each becomes that call's child;
// a subagent's own subagents have their files there too, and go under the
// call in the conversation that made it.
void loadSubagents(ChatTranscript& transcript, const QString& sessionFile) {
    struct Loaded {
        QString toolID;
        std::optional<QString> description;
        bool finished = false;
        ChatTranscript child;
    };
    QList<Loaded> loaded;
    const QDir folder(sessionFile.chopped(int(qstrlen(".jsonl"))) + QStringLiteral("/subagents"));
    const QStringList metas = folder.entryList({QStringLiteral("agent-*.meta.json")}, QDir::Files, QDir::Name);
    for (const QString& meta : metas) {
        QFile metaFile;
        if (!RegularFile::open(metaFile, folder.filePath(meta)))
            continue;
        const QJsonObject info = QJsonDocument::fromJson(metaFile.read(1024 * 1024)).object();
        const QJsonValue toolID = info.value(QLatin1String("toolUseId"));
        QFile lines;
        if (!toolID.isString()
            || !RegularFile::open(lines, folder.filePath(meta.chopped(int(qstrlen(".meta.json"))) + QStringLiteral(".jsonl"))))
            continue;
        const QJsonValue description = info.value(QLatin1String("description"));
        loaded.append({toolID.toString(), description.isString() ? std::optional(description.toString()) : std::nullopt,
                       info.value(QLatin1String("finished")) == QJsonValue(true),
                       replayLines(lines, maxSessionLine, true)});
    }
    // A conversation goes in before those of the subagents it started.
    while (!loaded.isEmpty()) {
        qsizetype next = 0;
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            const bool waits = std::any_of(loaded.cbegin(), loaded.cend(), [&](const Loaded& other) {
                return &other != &std::as_const(loaded)[i] && other.child.ownsSubagent(loaded[i].toolID, std::nullopt);
            });
            if (!waits) {
                next = i;
                break;
            }
        }
        Loaded item = loaded.takeAt(next);
        // A background agent's end reaches the session file only as its own
        // record; a notice in the file has already ended it with its summary.
        const std::optional<QString> report = lastReply(item.child);
        transcript.adoptChild(item.toolID, item.description, std::move(item.child), item.finished, report);
    }
}

} // namespace

ChatTranscript replay(QIODevice& device, qint64 maxLine) { return replayLines(device, maxLine, false); }

std::optional<ChatTranscript> loadTranscript(const ClaudeSessionID& sessionID) {
    const std::optional<QString> path = transcriptURL(sessionID);
    if (!path)
        return std::nullopt;
    QFile file;
    if (!RegularFile::open(file, *path))
        return std::nullopt;
    ChatTranscript transcript = replayLines(file, maxSessionLine, false);
    loadSubagents(transcript, *path);
    return transcript;
}

std::optional<QString> effort(const QString& command, const QUrl& folder) {
    const QStringList words = command.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const qsizetype flag = words.indexOf(QStringLiteral("--effort"));
    if (flag >= 0 && flag + 1 < words.size())
        return words[flag + 1];
    for (const QString& word : words) {
        if (word.startsWith(QLatin1String("--effort=")))
            return word.mid(9);
    }
    const QString project = folder.toLocalFile();
    for (const QString& path : {project + QStringLiteral("/.claude/settings.local.json"),
                                project + QStringLiteral("/.claude/settings.json"),
                                QDir::homePath() + QStringLiteral("/.claude/settings.json")}) {
        if (auto level = effortIn(path))
            return level;
    }
    return std::nullopt;
}

} // namespace kestro::ChatProtocol
