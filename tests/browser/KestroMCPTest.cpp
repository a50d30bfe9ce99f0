/*
 * Starts the real Kestro binary with --mcp, sends it JSON-RPC lines on standard input and checks
 * the lines it prints and how it exits. Most tests go through one helper that writes the whole
 * input, closes it and collects the output, while the tests about waiting calls and vanished
 * readers start the process their own way. For relayed tool calls the tests play the project's app
 * themselves, listening on the control socket derived from the project folder and answering from a
 * thread. The listener has to exist before the server gets its call, and the thread must be joined
 * before its descriptor is closed or its request is read.
 */
#include "browser/ControlSocket.h"
#include "browser/KestroMCP.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestro;

namespace {

// Also the start of the relay failures below, which add their reason in parentheses, so a change
// of wording here reaches several expectations at once.
const QString kNotRunning = QStringLiteral(
    "Kestro isn\u2019t running for this project. Open this project in Kestro first: these tools control the "
    "browser inside its window.");

// The result of one finished server process: an exit code of 0 or more is the program's own, -2
// stands for a crash, and no output gives an empty list rather than one empty line.
struct ServerRun {
    int exitCode = -1;
    QList<QByteArray> lines;
};

// Runs `Kestro --mcp` in `folder` with the test's environment plus `extra`,
// feeds it `input` and closes its input.
ServerRun runServer(const QByteArray& input, const QString& folder = QDir::tempPath(),
              const QHash<QString, QString>& extra = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed before the extras go in, so a value set in the developer's shell cannot steer the
    // server to another project, while a test can still set the variable through `extra`.
    environment.remove(QStringLiteral("KESTRO_PROJECT"));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(KESTRO_BINARY), {QStringLiteral("--mcp")});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(process.waitForStarted(30000));
    process.write(input);
    // The server reads until its input ends, so without this it would go on waiting and the wait
    // below would run into its 60 seconds. QProcess writes out what is still pending before it
    // closes the channel.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    ServerRun run;
    // A crashed process has no meaningful exit code, so it gets -2, which the tests expecting 0
    // cannot mistake for success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    QByteArray out = process.readAllStandardOutput();
    // Drops only the newline that ends the last line: "a\nb\n" becomes "a\nb" and splits into two
    // entries, where the untrimmed text would give a third, empty one.
    if (out.endsWith('\n'))
        out.chop(1);
    // Splitting an empty array would yield one empty entry, and the case that expects no output at
    // all would then count one line.
    if (!out.isEmpty())
        run.lines = out.split('\n');
    return run;
}

// Lets answers be compared as values, so the order of keys and the spacing do not matter. Text
// that does not parse ends up as an empty object, which is why failing checks print the raw line
// as well.
QJsonValue json(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Builds the answer of a tool call that failed: a result with isError set, not a JSON-RPC error.
// The text is escaped by writing it as a one-element array and cutting off the brackets, so ["a"]
// leaves "a" with its quotes.
QByteArray textResult(const QByteArray& id, const QString& text) {
    return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":{\"content\":[{\"type\":\"text\",\"text\":"
           + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
           + "}],\"isError\":true}}";
}

// A control socket at `path` that answers one request with `reply` (or
// closes at once when `reply` is empty), on a thread of its own.
class OneShotServer {
public:
    // The socket is already listening when the constructor returns, so a server process started
    // afterwards can connect even if the thread has not been scheduled yet.
    OneShotServer(const QString& path, QByteArray reply) {
        EXPECT_TRUE(ControlSocket::prepareDirectory(QFileInfo(path).path()).ok());
        auto listener = ControlSocket::makeListener(path);
        EXPECT_TRUE(listener.ok());
        m_listener = listener.ok() ? *listener : -1;
        // `reply` is captured by value because the parameter is gone once the constructor returns.
        // `m_listener` is set before the thread starts and is not changed until finish() has
        // joined it, so it needs no lock.
        m_thread = std::thread([this, reply] {
            // Without a time limit, a server that never connects would leave finish() stuck in its
            // join. After 60 seconds the thread gives up and `request` stays empty, which fails
            // the caller's comparison.
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                return;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            QByteArray buffer;
            if (auto line = ControlSocket::readLine(fd, buffer))
                request = *line;
            // With an empty reply the client has its request read and then sees the connection
            // close without a single byte.
            if (!reply.isEmpty())
                ControlSocket::writeAll(fd, reply + '\n');
            ::close(fd);
        });
    }
    // Joins on every way out, including a failed ASSERT in the test, since destroying a
    // std::thread that is still joinable terminates the program.
    ~OneShotServer() { finish(); }
    // Waits for the exchange; the request line it got.
    QByteArray finish() {
        // The join comes first because the thread uses the listener and writes `request`; only
        // after it may this thread close the one and read the other. A second call, as from the
        // destructor, finds nothing to join and the listener at -1, and just returns the request
        // again.
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return request;
    }

private:
    QByteArray request;
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace

TEST(KestroMCP, AnswersEachLineAsTheProtocolSays) {
    test::TempHome home;
    const QString unknownTool = QStringLiteral("Unknown tool: Tabs");
    struct Case {
        const char* name;
        QByteArray input;
        QList<QByteArray> output;  // JSON, compared as values
    };
    // %1 takes the id and %2 the params, both as raw JSON text. The lambda replaces them in a
    // copy, since replace() changes the array it is called on.
    const QByteArray init = "{\"jsonrpc\":\"2.0\",\"id\":%1,\"method\":\"initialize\",\"params\":%2}";
    auto initialize = [&](const QByteArray& id, const QByteArray& params) {
        return QByteArray(init).replace("%1", id).replace("%2", params) + '\n';
    };
    // Outputs need not pair up with input lines. The batch case sends four lines and expects
    // three: the two pings answered in one array, nothing for the batch holding only a
    // notification, then one error each for the empty batch and the one containing 3. A bare
    // string or number is valid JSON but still counts as a parse error.
    const Case cases[] = {
        {"no output for notifications, null ids and responses",
         "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
         "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}\n"
         "{\"jsonrpc\":\"2.0\",\"id\":5,\"result\":{}}\n",
         {}},
        {"ping, blank lines and spaces around JSON",
         "\n  \t\r\n  {\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"ping\"}  \n",
         {"{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"result\":{}}"}},
        {"server/discover is an unknown method",
         "{\"jsonrpc\":\"2.0\",\"id\":\"server-discover-probe-1\",\"method\":\"server/discover\"}\n",
         {"{\"jsonrpc\":\"2.0\",\"id\":\"server-discover-probe-1\",\"error\":{\"code\":-32601,"
          "\"message\":\"Method not found: server/discover\"}}"}},
        {"parse errors", "{oops\n\"text\"\n42\n",
         {"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}"}},
        {"batches",
         "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"},{\"jsonrpc\":\"2.0\",\"method\":\"n\"},"
         "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}]\n"
         "[{\"jsonrpc\":\"2.0\",\"method\":\"n\"}]\n[]\n[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"},3]\n",
         {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}},{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}]",
          "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid request\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid request\"}}"}},
        {"requests without a method, or with one that is no string",
         "{\"jsonrpc\":\"2.0\",\"id\":4}\n{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"method\":5}\n"
         "{\"jsonrpc\":\"2.0\",\"method\":[]}\n",
         {"{\"jsonrpc\":\"2.0\",\"id\":4,\"error\":{\"code\":-32600,\"message\":\"Invalid request\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"error\":{\"code\":-32600,\"message\":\"Invalid request\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid request\"}}"}},
        {"tool names",
         "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"Tabs\"}}\n"
         "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"arguments\":{}}}\n",
         {"{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32602,\"message\":\"" + unknownTool.toUtf8() + "\"}}",
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32602,\"message\":\"tools/call needs a tool name\"}}"}},
        {"nothing running for the folder",
         "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"tabs\",\"_meta\":{\"x\":1}}}\n",
         {textResult("7", kNotRunning)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerRun run = runServer(c.input, home.path());
        EXPECT_EQ(run.exitCode, 0);
        // Has to stop the test on a mismatch, because the loop below indexes the printed lines by
        // the expected count.
        ASSERT_EQ(run.lines.size(), c.output.size());
        for (int i = 0; i < c.output.size(); ++i)
            EXPECT_EQ(json(run.lines[i]), json(c.output[i])) << run.lines[i].constData();
    }

    // initialize: the version asked for when known, else the newest.
    const std::pair<QByteArray, QString> versions[] = {
        {"{\"protocolVersion\":\"2025-06-18\"}", "2025-06-18"},
        {"{\"protocolVersion\":\"2099-01-01\"}", "2025-11-25"},
        {"{\"protocolVersion\":3}", "2025-11-25"},
        {"{}", "2025-11-25"},
    };
    QByteArray input;
    // The four requests share the id 1, so their answers are told apart by position alone.
    for (const auto& [params, version] : versions)
        input += initialize("1", params);
    // The last piece has no newline and is cut off by the end of the input. It must get no answer,
    // hence four lines and not five, and must not change the exit code.
    const ServerRun run = runServer(input + "{\"unfinished", home.path());
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject result = json(run.lines[i]).toObject().value("result").toObject();
        EXPECT_EQ(result.value("protocolVersion").toString(), versions[i].second);
        // The length counts UTF-8 bytes, so a character such as the ellipsis counts as three. A
        // change to the instructions needs a new number here.
        EXPECT_EQ(result.value("instructions").toString().toUtf8().size(), 477);
        EXPECT_EQ(result.value("serverInfo"), json("{\"name\":\"kestro\",\"title\":\"Kestro Browser\",\"version\":\"0.1.0\"}"));
        EXPECT_EQ(result.value("capabilities"), json("{\"tools\":{\"listChanged\":false}}"));
    }
    EXPECT_TRUE(run.lines[0].contains("(e12\xE2\x80\xA6)"));
    EXPECT_FALSE(run.lines[0].contains("\\/"));
}

TEST(KestroMCP, GivesNumericIDsBackAsWritten) {
    // Ids that a trip through a double would change: 9007199254740993 is 2^53 + 1 and would come
    // back ending in 992, and 1e3 could come back as 1000.
    const QByteArray ids[] = {"9007199254740993", "123456789012345678901234567890", "-18446744073709551617",
                              "1.25", "1e3"};
    QByteArray input, batch;
    for (const QByteArray& id : ids)
        input += "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"ping\"}\n";
    // Inside a batch the id must be found wherever it stands, before or after the method. The
    // spaces around it are dropped, but -0 keeps its sign.
    input += "[{\"id\": 98765432109876543210 ,\"method\":\"ping\"},{\"method\":\"nope\",\"id\":-0}]\n";
    const ServerRun run = runServer(input);
    // One line for each single ping, plus one for the whole batch. The lines are compared as
    // bytes, because json() could round the very digits under test.
    ASSERT_EQ(run.lines.size(), std::size(ids) + 1);
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(run.lines[i], "{\"jsonrpc\":\"2.0\",\"id\":" + ids[i] + ",\"result\":{}}");
    EXPECT_EQ(run.lines.last(), "[{\"jsonrpc\":\"2.0\",\"id\":98765432109876543210,\"result\":{}},"
                                "{\"jsonrpc\":\"2.0\",\"id\":-0,\"error\":{\"code\":-32601,"
                                "\"message\":\"Method not found: nope\"}}]");
}

TEST(KestroMCP, RefusesALineOverTheLimitAndGoesOn) {
    QByteArray input = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"pad\":\"";
    // The padding alone fills the limit, so the JSON around it takes the line over.
    input += QByteArray(ControlSocket::kLineLimit, 'a');
    input += "\"}}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n";
    const ServerRun run = runServer(input);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(json(run.lines[0]).toObject().value("error").toObject().value("code").toInt(), -32600);
    // Shows that the rest of the long line was skipped up to its newline: a leftover tail read as
    // a line of its own would have added an answer before this one.
    EXPECT_EQ(run.lines[1], "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}");
}

// A batch of tool lists whose answers together pass the line limit: one
// error in their place, and the server goes on.
TEST(KestroMCP, RefusesABatchWhoseAnswerWouldPassTheLimit) {
    const qsizetype listLength = QJsonDocument(KestroMCP::tools()).toJson(QJsonDocument::Compact).size();
    // Keeps the count below reasonable, as an empty list would be only two bytes long, and makes
    // the later check for under 1000 bytes mean that not even one list was sent.
    ASSERT_GT(listLength, 1000);
    // Rounds down and adds one, so the lists alone pass the limit before their envelopes are
    // counted. With a limit of 10000 and a list of 3000, 10000 / 3000 + 1 gives 4 lists, or 12000
    // bytes.
    const qsizetype count = ControlSocket::kLineLimit / listLength + 1;
    QByteArray input = "[";
    for (qsizetype i = 0; i < count; ++i)
        input += QByteArray(i ? "," : "") + "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}";
    input += "]\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n";
    const ServerRun run = runServer(input);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_LT(run.lines[0].size(), 1000);
    EXPECT_EQ(json(run.lines[0]).toObject().value("error").toObject().value("code").toInt(), -32600);
    EXPECT_EQ(run.lines[1], "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}");
}

TEST(KestroMCP, AnswersPingsWhileACallWaits) {
    test::TempHome home;
    const QString project = home.file("project");
    ASSERT_TRUE(QDir().mkpath(project));
    // A project app that takes the call and answers only when told.
    const QString socket = ControlSocket::path(project);
    ASSERT_TRUE(ControlSocket::prepareDirectory(QFileInfo(socket).path()).ok());
    auto listener = ControlSocket::makeListener(socket);
    ASSERT_TRUE(listener.ok());
    // Set by the test and polled by the app thread, hence atomic.
    std::atomic<bool> release = false;
    std::thread app([&] {
        pollfd p{*listener, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            return;
        const int fd = ::accept(*listener, nullptr, nullptr);
        QByteArray buffer;
        ControlSocket::readLine(fd, buffer);
        // Waits at most 600 times 100 ms, about a minute, so the thread comes to an end even if
        // the test never sets the flag.
        for (int i = 0; i < 600 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ControlSocket::writeAll(fd, "{\"content\":[{\"type\":\"text\",\"text\":\"late\"}],\"isError\":false}\n");
        ::close(fd);
    });

    // The shared helper closes the input before it reads anything; here the answers have to be
    // read while the input is still open and the call still pending.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The working folder is left as it is, so this variable is what leads the server to the
    // project's socket.
    environment.insert(QStringLiteral("KESTRO_PROJECT"), project);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTRO_BINARY), {QStringLiteral("--mcp")});
    ASSERT_TRUE(process.waitForStarted(30000));
    process.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"tabs\"}}\n"
                  "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
    const auto nextLine = [&] {
        // Loops because one read may bring only part of a line. When nothing arrives for 60
        // seconds the loop ends and the incomplete text fails the comparison.
        while (!process.canReadLine() && process.waitForReadyRead(60000)) {
        }
        return process.readLine().trimmed();
    };
    // The ping was sent second but must be answered first. The call cannot finish yet, since
    // `release` is set only after this line has been read.
    EXPECT_EQ(nextLine(), "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}");
    release = true;
    EXPECT_EQ(json(nextLine()).toObject().value("id").toInt(), 1);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    // The thread uses `listener` by reference, so it is joined before the descriptor is closed.
    app.join();
    ::close(*listener);
}

TEST(KestroMCP, AReaderThatWentAwayDoesNotEndTheServerEarly) {
    // Standard output is a pipe whose reader is gone: writes fail, the
    // server reads on to the end of its input and exits 0.
    const QByteArray ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    QTemporaryFile input;
    ASSERT_TRUE(input.open());
    // A single answer might be written before the reader has exited; two hundred make it far more
    // likely that some meet the closed pipe.
    input.write(ping.repeated(200));
    // The server opens the file by name in another process, so the buffered bytes have to be
    // written out first.
    input.flush();
    // The shell gets the binary as $0 and the input file as $1. PIPESTATUS, a bash feature, gives
    // the server's own exit status, where $? would give that of the reader. A server killed by
    // SIGPIPE would show as 141, which is 128 + 13.
    const auto closed = test::run("/bin/bash",
                                  {"-c", "\"$0\" --mcp < \"$1\" | (exit 0); echo \"${PIPESTATUS[0]}\"",
                                   QStringLiteral(KESTRO_BINARY), input.fileName()},
                                  QProcessEnvironment::systemEnvironment(), 60000);
    EXPECT_EQ(closed.out, "0\n") << closed.err.constData();
}

TEST(KestroMCP, ListsTheThirteenTools) {
    const ServerRun run = runServer("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
    ASSERT_EQ(run.lines.size(), 1);
    const QJsonArray tools = json(run.lines[0]).toObject().value("result").toObject().value("tools").toArray();
    // The indexes into `tools` further down rely on this count.
    ASSERT_EQ(tools.size(), 13);
    QStringList names, readOnly, required;
    for (const QJsonValue& value : tools) {
        const QJsonObject tool = value.toObject();
        const QString name = tool.value("name").toString();
        names << name;
        EXPECT_FALSE(tool.value("title").toString().isEmpty());
        EXPECT_FALSE(tool.value("description").toString().isEmpty());
        const QJsonObject schema = tool.value("inputSchema").toObject();
        EXPECT_EQ(schema.value("type").toString(), "object") << name.toStdString();
        EXPECT_TRUE(schema.value("properties").isObject());
        // A missing hint reads as false, so a tool is listed here only if it says outright that it
        // is read-only.
        if (tool.value("annotations").toObject().value("readOnlyHint").toBool())
            readOnly << name;
        // Each entry joins tool and argument, as in "open.url"; tools without required arguments
        // add nothing.
        for (const QJsonValue& r : schema.value("required").toArray())
            required << name + u'.' + r.toString();
    }
    // The order is part of the expectation, and the lookups below depend on it: index 1 is "open"
    // and index 11 is "console".
    EXPECT_EQ(names.join(u' '), "tabs open navigate snapshot click type press scroll screenshot evaluate wait console close");
    EXPECT_EQ(readOnly.join(u' '), "tabs snapshot screenshot wait console");
    EXPECT_EQ(required.join(u' '), "open.url type.text press.key evaluate.expression");
    EXPECT_EQ(tools[1].toObject().value("inputSchema"),
              json(R"J({"type":"object","required":["url"],"properties":{
                  "url":{"type":"string","description":"URL, host:port, or file path"},
                  "newTab":{"type":"boolean","description":"false loads it in the target tab instead (default true)"},
                  "tab":{"type":"string","description":"Tab id for newTab: false"},
                  "timeout":{"type":"number","description":"Seconds to wait for the load (default 15, max 30)"}}})J"));
    EXPECT_EQ(tools[11].toObject().value("inputSchema").toObject().value("properties").toObject().value("level"),
              json(R"({"type":"string","enum":["log","info","warn","error","debug"]})"));
    EXPECT_EQ(KestroMCP::toolNames().size(), 13);
}

// A call whose request the project app would not read is refused here,
// saying why.
TEST(KestroMCP, RefusesArgumentsTooLongToRelay) {
    test::TempHome home;
    // The text alone is as long as a whole request may be, so the tool name and JSON around it
    // push the request over. No app listens for this folder, yet the answer speaks of the length
    // and not of Kestro not running.
    const QByteArray text(ControlSocket::kRequestLimit, 'a');
    const ServerRun run = runServer("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":"
                                    "\"type\",\"arguments\":{\"text\":\"" + text + "\"}}}\n",
                                    home.path());
    ASSERT_EQ(run.lines.size(), 1);
    const QJsonObject result = json(run.lines[0]).toObject().value("result").toObject();
    EXPECT_TRUE(result.value("isError").toBool());
    EXPECT_TRUE(result.value("content")[0]["text"].toString().startsWith("The arguments are too long: "))
        << run.lines[0].left(300).constData();
}

TEST(KestroMCP, RelaysToTheProjectAppsSocket) {
    test::TempHome home;
    const QString project = home.file("project");
    // Two levels below the project, so the server has to climb from its working folder to find the
    // socket.
    const QString inner = project + QStringLiteral("/src/deep");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString elsewhere = home.file("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString socket = ControlSocket::path(project);
    const QByteArray call =
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"tabs\",\"arguments\":[1]}}\n";
    const QString failed = kNotRunning + QStringLiteral(" (Kestro didn\u2019t answer in time)");

    struct Case {
        const char* name;
        QByteArray reply;
        QByteArray output;
    };
    // Only the case without an answer carries the "isn't running" text. Once something has come
    // back, the error describes the reply instead, and a reply that merely lacks its content is
    // passed on with an empty array.
    const Case cases[] = {
        {"a reply passes through", "{\"content\":[{\"type\":\"text\",\"text\":\"tab 1\"}],\"isError\":false}",
         "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"tab 1\"}],"
         "\"isError\":false}}"},
        {"a reply without content", "{\"isError\":false}",
         "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[],\"isError\":false}}"},
        {"no answer", "", textResult("3", failed)},
        {"not an object", "[1]", textResult("3", QStringLiteral("Kestro sent back something unexpected"))},
        {"not JSON", "nope", textResult("3", QStringLiteral("illegal value"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case on the same path, and before the server starts, since each one
        // takes a single connection.
        OneShotServer server(socket, c.reply);
        // KESTRO_PROJECT names a folder without a server: the working
        // folder's chain still finds the project's socket.
        const ServerRun run = runServer(call, inner, {{QStringLiteral("KESTRO_PROJECT"), elsewhere}});
        // Arguments that are no object are relayed as none.
        EXPECT_EQ(json(server.finish()), json("{\"tool\":\"tabs\",\"arguments\":{}}"));
        ASSERT_EQ(run.lines.size(), 1);
        EXPECT_EQ(json(run.lines[0]), json(c.output)) << run.lines[0].constData();
    }

    // A socket left over from an app that crashed refuses the connection.
    auto stale = ControlSocket::makeListener(socket);
    // Closing the descriptor leaves the socket's file in place with nobody listening, so
    // connecting to it gives ECONNREFUSED. The expected reason is taken from strerror because its
    // wording belongs to the system.
    ASSERT_TRUE(stale.ok());
    ::close(*stale);
    const ServerRun refused = runServer(call, project);
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_EQ(json(refused.lines[0]),
              json(textResult("3", kNotRunning + " (" + QString::fromLocal8Bit(std::strerror(ECONNREFUSED)) + ")")));
}
