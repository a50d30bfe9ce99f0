/*
 * Answers JSON-RPC lines from standard input on standard output, passing tool calls over a Unix
 * socket to the project app. runStdio parses each line once, then either answers it on the reading
 * thread or, when it holds a call that would reach the app, queues it on Calls. Both routes run
 * through answer, handleMessage for each message, and for calls callTool and relay, and end in one
 * write lock. Answers can therefore leave in another order than their requests came; the client
 * matches them by id.
 */
#include "browser/KestroMCP.h"

#include "browser/BrowserTools.h"
#include "browser/ControlSocket.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <simdjson.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kestro::KestroMCP {

namespace {

// Stands before kVersions, whose initializer copies it: globals of one file are initialized in the
// order they are written.
const QString kDefaultVersion = QStringLiteral("2025-11-25");
const QStringList kVersions = {kDefaultVersion, QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                               QStringLiteral("2024-11-05")};
// Seconds for a whole relayed call, reply included. A waiting call holds one thread of Calls for
// as long.
constexpr double kRelayTimeout = 90;

const char kInstructions[] =
    "These tools drive the browser tabs inside the Kestro window of the project you're working in; the owner "
    "sees every page you open. Use these tools for any web page work in this project (localhost previews, docs, "
    "testing). Use Claude in Chrome only for logged-in accounts the owner's Chrome holds. Start with snapshot to "
    "get element refs (e12\u2026) for click and type; take a new snapshot after the page changes. Without a tab "
    "argument, tools act on the page showing in the window.";

// With eight calls waiting on the app, a ninth stays in the queue until one of their threads is
// free.
constexpr int kMostCallsAtOnce = 8;

// One answer: the request's id as it was written, and the result or error.
struct Response {
    // JSON text, put into the envelope unescaped, so it must already be valid JSON: 7, "a" with
    // its quotes, or null.
    QByteArray id;
    QJsonObject body;
    bool isError = false;
};

QByteArray compact(const QJsonDocument& document) { return document.toJson(QJsonDocument::Compact); }

// Compact JSON of any value, the scalars included.
QByteArray compactValue(const QJsonValue& value) {
    // QJsonDocument takes only an object or an array at its top, so the value is wrapped and the
    // brackets cut off again: "a" becomes ["a"], then "a".
    const QByteArray array = compact(QJsonDocument(QJsonArray{value}));
    return array.mid(1, array.size() - 2);
}

// The envelope is written here so that a numeric id comes back exactly as
// the client wrote it, whatever its size.
QByteArray encode(const Response& response) {
    return QByteArrayLiteral("{\"jsonrpc\":\"2.0\",\"id\":") + response.id
           + (response.isError ? QByteArrayLiteral(",\"error\":") : QByteArrayLiteral(",\"result\":"))
           + compact(QJsonDocument(response.body)) + '}';
}

Response errorResponse(const QByteArray& id, int code, const QString& message) {
    return {id, QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}, true};
}

const QByteArray kNull = QByteArrayLiteral("null");

// The text of each message's "id" member as it stands in the line (the
// last one when a message repeats it): one entry for an object, one per
// element for an array, empty where there is none or the line does not read.
QList<QByteArray> rawIDs(const QByteArray& line) {
    QList<QByteArray> ids;
    simdjson::ondemand::parser parser;
    // simdjson reads a little past the end of its input, so it gets a copy with padding. The copy
    // and the parser must outlive the walk below, whose values point into them.
    const simdjson::padded_string padded(line.constData(), static_cast<size_t>(line.size()));
    simdjson::ondemand::document document;
    if (parser.iterate(padded).get(document))
        return ids;
    const auto idOf = [](simdjson::ondemand::object object) {
        QByteArray id;
        // The walk goes on after a match, which lets a later "id" replace an earlier one. A field
        // that does not read gives up the whole id.
        for (auto field : object) {
            std::string_view key;
            if (field.unescaped_key().get(key))
                return QByteArray();
            simdjson::ondemand::value value;
            if (field.value().get(value))
                return QByteArray();
            if (key == "id") {
                // The raw token of a number can carry the white space after it, hence the
                // trimming. For an object or array it is only the opening bracket, which does no
                // harm because idText uses raw text for numbers alone.
                const std::string_view raw = value.raw_json_token();
                id = QByteArray(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
            }
        }
        return id;
    };
    simdjson::ondemand::json_type type;
    if (document.type().get(type))
        return ids;
    if (type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object object;
        if (!document.get_object().get(object))
            ids << idOf(object);
    } else if (type == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array array;
        if (document.get_array().get(array))
            return ids;
        for (auto element : array) {
            simdjson::ondemand::object object;
            // An element that is no object still takes an empty entry, so that entry i belongs to
            // batch element i.
            ids << (element.get_object().get(object) ? QByteArray() : idOf(object));
        }
    }
    return ids;
}

// The id as the answer carries it: a number as the client wrote it, any
// other value as JSON.
QByteArray idText(const QJsonValue& id, const QByteArray& raw) {
    // As a double, an id like 12345678901234567890 would lose digits and no longer match the
    // client's request. Without raw text the parsed value has to do.
    if (id.isDouble() && !raw.isEmpty())
        return raw;
    return compactValue(id);
}

Response callTool(const QByteArray& id, const QJsonObject& params, const Context& context) {
    const QJsonValue name = params.value(QStringLiteral("name"));
    if (!name.isString())
        return errorResponse(id, -32602, QStringLiteral("tools/call needs a tool name"));
    // Checked before relay, so an unknown name never reaches a socket. Parsed::calls relies on
    // this too: such a call is answered at once.
    if (!toolNames().contains(name.toString()))
        return errorResponse(id, -32602, QStringLiteral("Unknown tool: ") + name.toString());
    // Missing arguments, or arguments that are no object, become an empty object here.
    const QJsonObject arguments = params.value(QStringLiteral("arguments")).toObject();
    const auto reply = relay(name.toString(), arguments, context);
    // A relay failure goes back as a tool result with the error's text, not as a JSON-RPC error;
    // those are kept for requests that are malformed themselves.
    QJsonObject result = reply ? *reply : ToolOutput::error(reply.error()).toJson();
    // MCP clients expect "content" in every tool result, so a reply without it gets an empty list.
    if (!result.contains(QStringLiteral("content")))
        result.insert(QStringLiteral("content"), QJsonArray());
    return {id, result};
}

// The answer to one message object; none for notifications and for
// responses the client sends.
std::optional<Response> handleMessage(const QJsonObject& message, const QByteArray& rawID, const Context& context) {
    const QJsonValue method = message.value(QStringLiteral("method"));
    const QJsonValue id = message.value(QStringLiteral("id"));
    // A message with no method but a result or error is a client's response and gets silence.
    // Others, such as {} or a method that is a number, get -32600.
    if (!method.isString()) {
        if (!message.contains(QStringLiteral("method"))
            && (message.contains(QStringLiteral("result")) || message.contains(QStringLiteral("error"))))
            return std::nullopt;
        return errorResponse(id.isUndefined() ? kNull : idText(id, rawID), -32600, QStringLiteral("Invalid request"));
    }
    // A null id counts as no id. The message is dropped before its method is looked at, so a
    // tools/call sent this way does not run.
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    const QByteArray idBytes = idText(id, rawID);
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    QJsonObject result;
    const QString name = method.toString();
    if (name == QStringLiteral("initialize")) {
        const QString requested = params.value(QStringLiteral("protocolVersion")).toString();
        // A listed version is echoed; an unlisted or missing one is answered with kDefaultVersion,
        // and the client decides whether to go on.
        result = {{QStringLiteral("protocolVersion"), kVersions.contains(requested) ? requested : kDefaultVersion},
                  {QStringLiteral("capabilities"),
                   QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
                  {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("kestro")},
                                                             {QStringLiteral("title"), QStringLiteral("Kestro Browser")},
                                                             {QStringLiteral("version"), QStringLiteral("0.1.0")}}},
                  {QStringLiteral("instructions"), instructions()}};
    } else if (name == QStringLiteral("ping")) {
    } else if (name == QStringLiteral("tools/list")) {
        result = {{QStringLiteral("tools"), tools()}};
    } else if (name == QStringLiteral("tools/call")) {
        return callTool(idBytes, params, context);
    } else {
        return errorResponse(idBytes, -32601, QStringLiteral("Method not found: ") + name);
    }
    // A ping arrives here with the result still empty, so its answer carries {}.
    return Response{idBytes, result};
}

// The carriage return counts as blank, so an empty line ending in CR LF is skipped as well.
bool isBlank(const QByteArray& line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// One input line, read: its JSON and the ids as written.
struct Parsed {
    // Kept beside the document because parsing loses how a number was written; rawIDs goes over
    // these bytes again.
    QByteArray line;
    QJsonDocument document;
    bool valid = false;

    explicit Parsed(const QByteArray& text) : line(text) {
        QJsonParseError error;
        document = QJsonDocument::fromJson(text, &error);
        valid = error.error == QJsonParseError::NoError && !document.isNull();
    }
    // Whether answering it may wait for a project app.
    bool calls() const {
        // Must accept whatever handleMessage and callTool would pass on to relay. A call missed
        // here would run on the reading thread and hold up all later input for as long as the
        // relay takes.
        const auto isCall = [](const QJsonValue& value) {
            const QJsonObject message = value.toObject();
            const QJsonValue id = message.value(QStringLiteral("id"));
            return message.value(QStringLiteral("method")).toString() == QStringLiteral("tools/call")
                && !id.isUndefined() && !id.isNull()
                && toolNames().contains(message.value(QStringLiteral("params")).toObject()
                                            .value(QStringLiteral("name")).toString());
        };
        if (document.isObject())
            return isCall(document.object());
        const QJsonArray batch = document.array();
        // One call is enough to send the whole batch to a thread, since its answers leave as one
        // array.
        return std::any_of(batch.begin(), batch.end(), isCall);
    }
};

std::optional<QByteArray> answer(const Parsed& parsed, const Context& context) {
    if (!parsed.valid)
        return encode(errorResponse(kNull, -32700, QStringLiteral("Parse error")));
    const QList<QByteArray> ids = rawIDs(parsed.line);
    if (parsed.document.isObject()) {
        // value(0) yields an empty id when rawIDs found nothing, and idText then falls back to the
        // parsed one.
        const auto response = handleMessage(parsed.document.object(), ids.value(0), context);
        if (!response)
            return std::nullopt;
        return encode(*response);
    }
    const QJsonArray batch = parsed.document.array();
    if (batch.isEmpty())
        return encode(errorResponse(kNull, -32600, QStringLiteral("Invalid request")));
    // The whole batch is checked before its first message is handled, so a batch refused here has
    // run no tool.
    for (const QJsonValue& element : batch)
        if (!element.isObject())
            return encode(errorResponse(kNull, -32600, QStringLiteral("Invalid request")));
    // A short line can ask for many long answers (a tool list each): the
    // batch's answer stays within the line limit, as a request does, or is
    // refused whole rather than held in memory at any length.
    QByteArrayList responses;
    // Starts with the two brackets; each answer adds its size and a comma. The last comma is
    // counted though not written: answers of 10 and 20 bytes count as 34 and take 33.
    qint64 length = 2;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        // Messages run one after another. When the length check below refuses the batch, the calls
        // before that point have already taken effect and the later ones never start.
        if (auto response = handleMessage(batch[i].toObject(), ids.value(i), context)) {
            responses << encode(*response);
            length += responses.last().size() + 1;
            if (length > ControlSocket::kLineLimit)
                return encode(errorResponse(kNull, -32600,
                                            QStringLiteral("Invalid request: the batch\u2019s answer would be "
                                                           "longer than 128 MiB")));
        }
    }
    // A batch of notifications alone gets no line at all, not an empty array.
    if (responses.isEmpty())
        return std::nullopt;
    return '[' + responses.join(',') + ']';
}

// Answers that may wait for a project app run on a few threads of their
// own, so that the reader goes on: a ping is answered while a call waits.
class Calls {
public:
    // Worker threads call write at the same time, so it must do its own locking.
    explicit Calls(std::function<void(const QByteArray&)> write) : m_write(std::move(write)) {}
    // Destroying a std::thread that is still joinable ends the process, so the threads are joined
    // first.
    ~Calls() { finish(); }

    void start(std::function<std::optional<QByteArray>()> work) {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(work));
        // A thread is added only when none is waiting in serve and fewer than eight exist. The new
        // thread blocks on m_lock until start returns, then finds the work queued.
        if (m_idle == 0 && m_threads.size() < kMostCallsAtOnce)
            m_threads.emplace_back([this] { serve(); });
        m_ready.notify_one();
    }
    // Waits for every call asked for.
    void finish() {
        {
            std::lock_guard guard(m_lock);
            // Set under the lock, so that a thread between testing the condition and falling
            // asleep cannot miss the wake-up.
            m_closed = true;
        }
        m_ready.notify_all();
        // m_threads is read without the lock, so start must not run at the same time as finish.
        for (std::thread& thread : m_threads)
            thread.join();
        // Lets the destructor call finish a second time: joining a thread twice would throw.
        m_threads.clear();
    }

private:
    void serve() {
        std::unique_lock guard(m_lock);
        for (;;) {
            ++m_idle;
            m_ready.wait(guard, [this] { return m_closed || !m_queue.empty(); });
            --m_idle;
            // An empty queue after the wait means closed. Work still queued at closing is thus
            // done before the threads leave.
            if (m_queue.empty())
                return;
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            // Unlocked while the work runs; otherwise start would block the reader and the other
            // threads could take nothing.
            guard.unlock();
            if (const auto output = work())
                m_write(*output);
            guard.lock();
        }
    }

    std::function<void(const QByteArray&)> m_write;
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<std::optional<QByteArray>()>> m_queue;
    std::vector<std::thread> m_threads;
    // Threads waiting in serve; read and changed only under m_lock.
    size_t m_idle = 0;
    bool m_closed = false;
};

} // namespace

QString instructions() { return QString::fromUtf8(kInstructions); }

QJsonArray tools() {
    // Read once, on first use; C++ makes this initialization thread-safe, which matters because
    // workers get here too. If the resource does not open, the list stays empty and every tool
    // name is unknown.
    static const QJsonArray list = [] {
        QFile file(QStringLiteral(":/browser/tools.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(file.readAll()).array();
    }();
    return list;
}

QSet<QString> toolNames() {
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (const QJsonValue& tool : tools())
            all.insert(tool.toObject().value(QStringLiteral("name")).toString());
        return all;
    }();
    return names;
}

QString notRunningText() {
    return QStringLiteral("Kestro isn\u2019t running for this project. Open this project in Kestro first: these tools "
                          "control the browser inside its window.");
}

std::optional<QByteArray> handle(const QByteArray& line, const Context& context) {
    // Works on the caller's thread, so a tools/call blocks until relay returns.
    return answer(Parsed(line), context);
}

std::optional<QString> socketPath(const Context& context, const std::function<bool(const QString&)>& exists) {
    QStringList candidates;
    if (!context.project.isEmpty())
        candidates << context.project;
    QString folder = Paths::standardized(context.workingDirectory);
    // Climbs until a folder is its own parent, the root: /a/b gives /a/b, /a and /.
    for (;;) {
        candidates << folder;
        const QString parent = Paths::standardized(QFileInfo(folder).path());
        if (parent == folder)
            break;
        folder = parent;
    }
    // The nearest folder wins. A context.project without a socket does not end the search; the
    // working folder and its parents are tried next.
    for (const QString& candidate : candidates) {
        const QString path = ControlSocket::path(context.controlFolder, candidate);
        if (exists(path))
            return path;
    }
    return std::nullopt;
}

Expected<QJsonObject> relay(const QString& tool, const QJsonObject& arguments, const Context& context) {
    const QByteArray request =
        compact(QJsonDocument(QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}}));
    // The project app would close the connection unread.
    if (request.size() > ControlSocket::kRequestLimit)
        return Expected<QJsonObject>::failure(QStringLiteral("The arguments are too long: %1 bytes, at most %2.")
                                                  .arg(request.size())
                                                  .arg(ControlSocket::kRequestLimit));
    const auto path = socketPath(context, [](const QString& p) { return QFileInfo::exists(p); });
    if (!path)
        return Expected<QJsonObject>::failure(notRunningText());
    const auto reply = ControlSocket::call(*path, request, kRelayTimeout);
    // A socket file can exist with nobody listening, so a failed call gives the same advice as a
    // missing socket, with the cause in parentheses.
    if (!reply)
        return Expected<QJsonObject>::failure(notRunningText() + QStringLiteral(" (") + reply.error() + u')');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*reply, &error);
    if (error.error != QJsonParseError::NoError)
        return Expected<QJsonObject>::failure(error.errorString());
    if (!document.isObject())
        return Expected<QJsonObject>::failure(QStringLiteral("Kestro sent back something unexpected"));
    return document.object();
}

int runStdio() {
    // Standard output may be a pipe, which writeAll's promise about sockets does not cover. With
    // the signal ignored, a client that has gone makes the write fail instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    Context context;
    context.project = qEnvironmentVariable("KESTRO_PROJECT");
    context.workingDirectory = QDir::currentPath();
    context.controlFolder = Paths::controlFolder();
    std::mutex writing;
    // Each answer whole on the pipe before the next; a failed write is ignored.
    const auto write = [&writing](const QByteArray& output) {
        std::lock_guard guard(writing);
        ControlSocket::writeAll(STDOUT_FILENO, output + '\n');
    };
    // Declared after context, writing and write, so it is destroyed, and its threads joined,
    // before anything they use.
    Calls calls(write);
    ControlSocket::LineReader reader(STDIN_FILENO);
    QByteArray line;
    for (;;) {
        const ControlSocket::LineReader::Status status = reader.next(line);
        if (status == ControlSocket::LineReader::Status::tooLong) {
            // The id is somewhere in the dropped line, so the answer carries null. The next call
            // to the reader skips the rest of that line.
            write(encode(errorResponse(kNull, -32600, QStringLiteral("Invalid request: longer than 128 MiB"))));
            continue;
        }
        // With no deadline given, this is the end of input or a read error; an unfinished last
        // line goes unanswered.
        if (status != ControlSocket::LineReader::Status::line)
            break;
        if (isBlank(line))
            continue;
        // The queued work outlives this turn of the loop, so it shares ownership of the parsed
        // line. It holds context by reference, which lasts until finish has joined the threads.
        auto parsed = std::make_shared<const Parsed>(line);
        if (parsed->valid && parsed->calls()) {
            calls.start([parsed, &context] { return answer(*parsed, context); });
        } else if (const auto output = answer(*parsed, context)) {
            write(*output);
        }
    }
    // Calls under way still get their answers.
    calls.finish();
    return 0;
}

} // namespace kestro::KestroMCP
