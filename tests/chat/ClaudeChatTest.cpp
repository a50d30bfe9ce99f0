// The chat session against the scripted fake agent: what it is started with,
// what it is sent, how its output moves the chat, and how it is stopped.
#include "app/LiveChatServices.h"
#include "chat/engine/ClaudeChat.h"

#include "console/ConsoleTestSupport.h"
#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <string_view>
#include <utility>
#include <unistd.h>

using namespace std::chrono_literals;

namespace kestro {
namespace {

QString stateName(const ClaudeChat::State& state) {
    if (state.is<ClaudeChat::State::Idle>())
        return QStringLiteral("idle");
    if (state.is<ClaudeChat::State::Starting>())
        return QStringLiteral("starting");
    if (state.is<ClaudeChat::State::Working>())
        return QStringLiteral("working");
    if (state.is<ClaudeChat::State::Waiting>())
        return QStringLiteral("waiting");
    return QStringLiteral("failed: ") + std::get<ClaudeChat::State::Failed>(state.value).message;
}

// Lines the fake agent writes.
namespace line {
QString json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
QString answer(const QJsonObject& payload = {}) {
    return json({{"type", "control_response"},
                 {"response", QJsonObject{{"subtype", "success"}, {"request_id", "{{id}}"}, {"response", payload}}}});
}
QString error(const QString& text) {
    return json({{"type", "control_response"},
                 {"response", QJsonObject{{"subtype", "error"}, {"request_id", "{{id}}"}, {"error", text}}}});
}
QString init(const QString& mode = QStringLiteral("default")) {
    return json({{"type", "system"}, {"subtype", "init"}, {"permissionMode", mode}, {"session_id", "s"}});
}
QString assistant(const QString& id, const QString& text) {
    return json({{"type", "assistant"},
                 {"message", QJsonObject{{"id", id},
                                         {"role", "assistant"},
                                         {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}});
}
// Two subagent calls, the first run in the background.
QString agentCalls(const QString& id) {
    const QJsonObject background{{"type", "tool_use"},
                                 {"id", "tu1"},
                                 {"name", "Agent"},
                                 {"input", QJsonObject{{"description", "Watch"}, {"run_in_background", true}}}};
    const QJsonObject foreground{
        {"type", "tool_use"}, {"id", "tu2"}, {"name", "Agent"}, {"input", QJsonObject{{"description", "Read"}}}};
    return json({{"type", "assistant"},
                 {"message", QJsonObject{{"id", id}, {"role", "assistant"}, {"content", QJsonArray{background, foreground}}}}});
}
QString taskStarted(const QString& toolID, const QString& taskID) {
    return json({{"type", "system"}, {"subtype", "task_started"}, {"tool_use_id", toolID}, {"task_id", taskID},
                 {"is_backgrounded", true}});
}
QString toolResult(const QString& toolID, const QString& text) {
    return json({{"type", "user"},
                 {"message", QJsonObject{{"role", "user"},
                                         {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                            {"tool_use_id", toolID},
                                                                            {"content", text}}}}}}});
}
QString result() {
    return json({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"total_cost_usd", 0.01}});
}
// The end of a turn after which the agent still has `queued` turns to run.
QString resultQueued(int queued) {
    return json({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"queued_turn_count", queued}});
}
// A command and a file read, in one message.
QString toolCalls(const QString& id) {
    const QJsonObject bash{
        {"type", "tool_use"}, {"id", "tu3"}, {"name", "Bash"}, {"input", QJsonObject{{"command", "sleep 600"}}}};
    const QJsonObject read{
        {"type", "tool_use"}, {"id", "tu4"}, {"name", "Read"}, {"input", QJsonObject{{"file_path", "/a.txt"}}}};
    return json({{"type", "assistant"},
                 {"message", QJsonObject{{"id", id}, {"role", "assistant"}, {"content", QJsonArray{bash, read}}}}});
}
// A result that names the model's context window, as the agent's do.
QString resultWithWindow(qint64 window) {
    return json({{"type", "result"},
                 {"subtype", "success"},
                 {"is_error", false},
                 {"modelUsage", QJsonObject{{"claude-test", QJsonObject{{"contextWindow", window}}}}}});
}
QString permission(const QString& id, const QString& command) {
    return json({{"type", "control_request"},
                 {"request_id", id},
                 {"request", QJsonObject{{"subtype", "can_use_tool"},
                                         {"tool_name", "Bash"},
                                         {"input", QJsonObject{{"command", command}}}}}});
}
QString question(const QString& id) {
    const QJsonObject item{{"question", "Which one?"},
                           {"header", "Pick"},
                           {"options", QJsonArray{QJsonObject{{"label", "A"}}, QJsonObject{{"label", "B"}}}}};
    return json({{"type", "control_request"},
                 {"request_id", id},
                 {"request", QJsonObject{{"subtype", "can_use_tool"},
                                         {"tool_name", "AskUserQuestion"},
                                         {"input", QJsonObject{{"questions", QJsonArray{item}}}}}}});
}
QString rateLimits() {
    return json({{"type", "rate_limit_event"}, {"rate_limit_info", QJsonObject{{"status", "allowed"}, {"resetsAt", 1}}}});
}
QString hookCallback(const QString& id) {
    return json({{"type", "control_request"}, {"request_id", id}, {"request", QJsonObject{{"subtype", "hook_callback"}}}});
}
QString cancel(const QString& id) { return json({{"type", "control_cancel_request"}, {"request_id", id}}); }
} // namespace line

// One fake agent: its script, the record of what it was given, and the
// services that start it as the chat's base command.
class ChatFixture : public ::testing::Test {
protected:
    void script(const QList<QJsonObject>& steps) {
        QByteArray bytes;
        for (const QJsonObject& step : steps)
            bytes += QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n';
        scriptPath = home.write(QStringLiteral("script%1.jsonl").arg(++scripts), bytes);
    }
    static QJsonObject out(const QString& text) { return {{"out", text}}; }
    static QJsonObject err(const QString& text) { return {{"err", text}}; }
    static QJsonObject expect(const QString& text) { return {{"expect", text}}; }
    static QJsonObject sleep(int ms) { return {{"sleep", ms}}; }
    static QJsonObject exit(int code) { return {{"exit", code}}; }
    // Answers the initialize request and reports a permission mode.
    static QList<QJsonObject> handshake(const QString& mode = QStringLiteral("default")) {
        return {expect("\"initialize\""), out(line::answer()), out(line::init(mode))};
    }

    QString baseCommand() const {
        return ShellQuote::quoted(QStringLiteral(KESTRO_FAKE_AGENT)) + QStringLiteral(" --fake-script ") +
               ShellQuote::quoted(scriptPath) + QStringLiteral(" --fake-record ") + ShellQuote::quoted(recordPath);
    }

    ClaudeChat::Services services() {
        ClaudeChat::Services s = liveChatServices();
        s.baseCommand = [this] { return base.isEmpty() ? baseCommand() : base; };
        s.mcpConfigFlags = [] { return QStringList(); };
        s.ingestRateLimits = [this](const QJsonObject& info, const QDateTime&) { rateLimits.append(info); };
        s.knownCommands = knownCommands;
        return s;
    }

    std::unique_ptr<ClaudeChat> makeChat(const std::optional<ClaudeSessionID>& session = std::nullopt) {
        auto chat = std::make_unique<ClaudeChat>(QUrl::fromLocalFile(home.path()), session, services());
        ClaudeChat::Timing timing;
        timing.controlTimeout = 20s;
        chat->setTiming(timing);
        QObject::connect(chat.get(), &ClaudeChat::stateChanged, [this, c = chat.get()] {
            states.append(stateName(c->state()));
        });
        return chat;
    }

    // Everything the fake agent recorded, in order.
    QList<QJsonObject> record() const {
        QFile file(recordPath);
        QList<QJsonObject> entries;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& l : file.readAll().split('\n'))
                if (!l.isEmpty())
                    entries.append(QJsonDocument::fromJson(l).object());
        return entries;
    }
    // The input lines the agents received, as JSON objects.
    QList<QJsonObject> inputs() const {
        QList<QJsonObject> lines;
        for (const QJsonObject& entry : record())
            if (entry.contains("stdin"))
                lines.append(QJsonDocument::fromJson(entry.value("stdin").toString().toUtf8()).object());
        return lines;
    }
    QJsonObject first(const QString& key) const {
        for (const QJsonObject& entry : record())
            if (entry.contains(key))
                return entry;
        return {};
    }
    QStringList argv() const {
        QStringList list;
        for (const QJsonValue& v : first("argv").value("argv").toArray())
            list.append(v.toString());
        return list;
    }
    bool waitForInputs(int count, int timeoutMs = 15000) const {
        return test::waitFor([&] { return inputs().size() >= count; }, timeoutMs);
    }
    // The agent's name in the tests that find it through the login shell:
    // one no system has, where a `claude` installed for every user (in
    // /usr/bin, on every login shell's PATH) would be found first.
    static constexpr char kAgent[] = "kestro-test-agent";

    // A chat through the login shell `shell` whose agent, named plainly
    // (kAgent), is whatever that shell finds on its PATH; it is sent one
    // message, and the agent answers it.
    std::unique_ptr<ClaudeChat> greetThrough(const char* shell) {
        recordPath = home.file(QStringLiteral("record-%1.jsonl").arg(QFileInfo(QString::fromLatin1(shell)).fileName()));
        script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), out(line::assistant("m1", "Hi")),
                                                out(line::result())});
        base = QLatin1String(kAgent) + QStringLiteral(" --fake-script ") + ShellQuote::quoted(scriptPath) +
               QStringLiteral(" --fake-record ") + ShellQuote::quoted(recordPath);
        auto chat = makeChat();
        chat->send(QStringLiteral("hello"));
        EXPECT_TRUE(test::waitFor(
            [&] { return chat->state() == ClaudeChat::State::idle() || chat->state().is<ClaudeChat::State::Failed>(); },
            20000));
        return chat;
    }

    static QString kind(const QJsonObject& input) {
        const QString type = input.value("type").toString();
        if (type == "control_request")
            return input.value("request").toObject().value("subtype").toString();
        if (type == "control_response") {
            const QJsonObject response = input.value("response").toObject();
            const QJsonObject inner = response.value("response").toObject();
            return response.value("subtype").toString() == "error"
                       ? QStringLiteral("error ") + response.value("request_id").toString()
                       : inner.value("behavior").toString() + QLatin1Char(' ') + response.value("request_id").toString();
        }
        return type;
    }
    QStringList kinds() const {
        QStringList list;
        for (const QJsonObject& input : inputs())
            list.append(kind(input));
        return list;
    }

    test::TempHome home;
    QString scriptPath;
    QString recordPath = home.file(QStringLiteral("record.jsonl"));
    QString base;
    int scripts = 0;
    QStringList states;
    QList<QJsonObject> rateLimits;
    std::shared_ptr<ClaudeChat::KnownCommands> knownCommands = std::make_shared<ClaudeChat::KnownCommands>();
};

// ---- Script and title.

TEST(ClaudeChatScript, QuotesFlagsAndPlacesAssignmentsBeforeExec) {
    EXPECT_EQ(ClaudeChat::script(QStringLiteral("claude --chrome"), {QStringLiteral("-p"), QStringLiteral("it's")}),
              QStringLiteral("exec command claude --chrome '-p' 'it'\\''s'"));
    EXPECT_EQ(ClaudeChat::script(QStringLiteral("FOO=bar BAZ=1 claude -x"), {QStringLiteral("-p")}),
              QStringLiteral("FOO=bar BAZ=1 exec command claude -x '-p'"));
    // An "=" further on is an argument, not an assignment.
    EXPECT_EQ(ClaudeChat::script(QStringLiteral("claude --x=1"), {}), QStringLiteral("exec command claude --x=1 "));
    // Other shells' "exec" runs no function, and no "command" builtin either.
    EXPECT_EQ(ClaudeChat::script(QStringLiteral("claude --chrome"), {QStringLiteral("-p")}, false),
              QStringLiteral("exec claude --chrome '-p'"));
    EXPECT_EQ(ClaudeChat::script(QStringLiteral("FOO=bar claude -x"), {}, false), QStringLiteral("FOO=bar exec claude -x "));
}

TEST(ClaudeChatTitle, FollowsTheFirstPrompt) {
    const QString forty(40, QLatin1Char('a'));
    const struct {
        QString text, title;
    } cases[] = {
        {QStringLiteral("  Fix the build  \n second line"), QStringLiteral("Fix the build")},
        {QStringLiteral("@src/a.cpp @src/b.cpp\nWhy does it crash?"), QStringLiteral("Why does it crash?")},
        {QStringLiteral("@src/a.cpp"), QStringLiteral("@src/a.cpp")},
        {forty, forty},
        {forty + QLatin1Char('b'), QString(39, QLatin1Char('a')) + QChar(0x2026)},
        {QString(38, QLatin1Char('a')) + QStringLiteral(" bcd"), QString(38, QLatin1Char('a')) + QChar(0x2026)},
        // Flags count as one character each.
        {QString(41, QLatin1Char('x')).replace(0, 1, QStringLiteral("\U0001F1E9\U0001F1EA")),
         QStringLiteral("\U0001F1E9\U0001F1EA") + QString(38, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeChat::title(c.text), c.title) << c.text.toStdString();
}

// ---- The agent process.

TEST_F(ChatFixture, StartsTheAgentAndRunsATurn) {
    script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), out(line::rateLimits()),
                                            out(line::hookCallback("h1")), out(line::assistant("m1", "Hello there")),
                                            out(line::result())});
    auto chat = makeChat();
    chat->send(QStringLiteral("  Say hello\n"));
    EXPECT_EQ(chat->title(), QStringLiteral("Say hello"));
    ASSERT_EQ(chat->transcript().messages.size(), 1);
    ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 15000)) << states.join(", ").toStdString();
    EXPECT_EQ(states.mid(0, 2), (QStringList{"starting", "working"}));
    EXPECT_EQ(states.last(), QStringLiteral("idle"));
    EXPECT_EQ(chat->transcript().messages.size(), 2);

    EXPECT_EQ(argv(), (QStringList{"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                                   "--include-partial-messages", "--permission-prompt-tool", "stdio", "--session-id",
                                   chat->sessionID().key()}));
    const QJsonObject env = first("env").value("env").toObject();
    EXPECT_EQ(env.value("TERM").toString(), QStringLiteral("dumb"));
    EXPECT_EQ(env.value("KESTRO_PANE").toString(), chat->sessionID().key());
    EXPECT_EQ(first("cwd").value("cwd").toString(), QDir(home.path()).canonicalPath());
    ASSERT_TRUE(waitForInputs(3));
    EXPECT_EQ(kinds(), (QStringList{"initialize", "user", "error h1"}));
    ASSERT_EQ(rateLimits.size(), 1);
    EXPECT_EQ(rateLimits.first().value("status").toString(), QStringLiteral("allowed"));
    EXPECT_TRUE(inputs()[0].value("request_id").toString().startsWith(QStringLiteral("initialize-")));
    EXPECT_EQ(inputs()[1].value("message").toObject().value("content").toArray().first().toObject().value("text").toString(),
              QStringLiteral("Say hello"));
    chat->stop();
}

TEST_F(ChatFixture, AnAgentThatEndsDuringATurnFailsTheChat) {
    const struct {
        QList<QJsonObject> steps;
        QString failure;
    } cases[] = {
        {{expect("\"type\":\"user\""), exit(1)},
         QStringLiteral("Claude stopped unexpectedly. Send a message to start it again.")},
        {{expect("\"type\":\"user\""), err(QStringLiteral("warming up")), err(QStringLiteral("  Invalid API key  ")),
          exit(1)},
         QStringLiteral("warming up\n  Invalid API key")},
    };
    for (const auto& c : cases) {
        script(c.steps);
        auto chat = makeChat();
        chat->send(QStringLiteral("hi"));
        ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 15000));
        EXPECT_EQ(chat->state(), ClaudeChat::State::failed(c.failure));
        EXPECT_FALSE(chat->isRunning());
    }
}

// A failure shows what the agent wrote on standard error in the turn that
// failed, not the warnings of the turns before it.
TEST_F(ChatFixture, AFailureShowsOnlyWhatTheAgentWroteInItsOwnTurn) {
    const struct {
        QList<QJsonObject> lastTurn;
        QString failure;
    } cases[] = {
        {{exit(1)}, QStringLiteral("Claude stopped unexpectedly. Send a message to start it again.")},
        {{err(QStringLiteral("Out of memory")), exit(1)}, QStringLiteral("Out of memory")},
    };
    for (const auto& c : cases) {
        script(handshake() +
               QList<QJsonObject>{expect("\"type\":\"user\""), err(QStringLiteral("Warning: old settings file")),
                                  out(line::assistant("m1", "Done")), out(line::result()), expect("\"type\":\"user\"")} +
               c.lastTurn);
        auto chat = makeChat();
        chat->send(QStringLiteral("one"));
        ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 15000));
        chat->send(QStringLiteral("two"));
        ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 15000));
        EXPECT_EQ(stateName(chat->state()), QStringLiteral("failed: ") + c.failure);
    }
}

TEST_F(ChatFixture, AnIdleChatStaysIdleWhenItsAgentEnds) {
    script({expect("initialize"), exit(0)});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return !chat->isRunning(); }, 15000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
}

// The agent's tasks live in its process: when it ends, none stays running,
// and a task that had ended stays as it ended.
TEST_F(ChatFixture, TheTasksOfAnAgentEndWithIt) {
    script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), out(line::agentCalls("m1")),
                                            out(line::taskStarted("tu1", "t1")), out(line::toolResult("tu1", "Launched")),
                                            out(line::toolResult("tu2", "Read it")), out(line::result())});
    auto chat = makeChat();
    chat->send(QStringLiteral("look"));
    ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 15000));
    auto subagent = [&](qsizetype i) { return chat->transcript().subagents.value(i).status; };
    auto call = [&](qsizetype i) -> std::optional<ChatToolCall::Status> {
        const ChatToolCall* shown = chat->transcript().messages.last().blocks.value(i).toolCall();
        return shown ? std::optional(shown->status) : std::nullopt;
    };
    ASSERT_EQ(chat->transcript().subagents.size(), 2);
    EXPECT_EQ(subagent(0), ChatSubagent::Status::running);
    EXPECT_EQ(call(0), ChatToolCall::Status::running);

    chat->stop();
    EXPECT_EQ(subagent(0), ChatSubagent::Status::failed);
    EXPECT_EQ(call(0), ChatToolCall::Status::failed);
    EXPECT_EQ(subagent(1), ChatSubagent::Status::done);
    EXPECT_EQ(call(1), ChatToolCall::Status::done);
}

// A call whose turn is over gets no result any more (the user interrupted
// it, the agent moved on): it stops showing as running while the agent
// lives on, once no queued turn is left to run. A result that still comes
// settles it.
TEST_F(ChatFixture, ACallLeftWithoutResultEndsWithItsTurn) {
    script(handshake() +
           QList<QJsonObject>{expect("look"), out(line::toolCalls("m1")), out(line::toolResult("tu4", "text")),
                              out(line::resultQueued(1)), out(line::assistant("m2", "Next turn")),
                              expect("go on"), out(line::result()), expect("late"),
                              out(line::toolResult("tu3", "finally")), out(line::result())});
    auto chat = makeChat();
    auto status = [&](const QString& id) -> std::optional<ChatToolCall::Status> {
        for (const ChatMessage& message : chat->transcript().messages)
            for (const ChatBlock& block : message.blocks)
                if (const ChatToolCall* call = block.toolCall(); call && call->id == id)
                    return call->status;
        return std::nullopt;
    };
    chat->send(QStringLiteral("look"));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().messages.size() >= 3; }, 15000));
    EXPECT_EQ(status("tu3"), ChatToolCall::Status::running);
    EXPECT_EQ(status("tu4"), ChatToolCall::Status::done);

    chat->send(QStringLiteral("go on"));
    ASSERT_TRUE(test::waitFor([&] { return status("tu3") != ChatToolCall::Status::running; }, 15000));
    EXPECT_EQ(status("tu3"), ChatToolCall::Status::noResult);
    EXPECT_EQ(status("tu4"), ChatToolCall::Status::done);
    EXPECT_TRUE(chat->isRunning());

    chat->send(QStringLiteral("late"));
    ASSERT_TRUE(test::waitFor([&] { return status("tu3") == ChatToolCall::Status::done; }, 15000));
}

TEST_F(ChatFixture, AMissingShellFailsTheStartAndKeepsTheMessage) {
    ClaudeChat::Services s = services();
    s.shell = home.file(QStringLiteral("no-such-folder/bash"));
    ClaudeChat chat(QUrl::fromLocalFile(home.path()), std::nullopt, s);
    chat.send(QStringLiteral("hello"));
    ASSERT_TRUE(chat.state().is<ClaudeChat::State::Failed>());
    EXPECT_THAT(std::get<ClaudeChat::State::Failed>(chat.state().value).message.toStdString(),
                ::testing::StartsWith("Couldn't start Claude: "));
    EXPECT_EQ(chat.transcript().messages.size(), 1);
    EXPECT_FALSE(chat.isRunning());
}

// The agent runs through the user's login shell, found only on the PATH that
// shell's login files set (talkative ones, and ones that ask, included), as
// for a user whose `claude` went into a folder of their own.
TEST_F(ChatFixture, TheAgentIsFoundThroughTheUsersLoginShell) {
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("agent-bin"))));
    ASSERT_TRUE(QFile::link(QStringLiteral(KESTRO_FAKE_AGENT), home.file(QStringLiteral("agent-bin/") + kAgent)));
    const QByteArray login = "printf 'Welcome back'\nread -r answer\nPATH=\"$HOME/agent-bin:$PATH\"; export PATH\n";
    home.write(QStringLiteral(".profile"), login);
    home.write(QStringLiteral(".zprofile"), login);
    home.write(QStringLiteral(".config/fish/config.fish"),
               "printf 'Welcome back'\nread answer\nset -gx PATH $PATH $HOME/agent-bin\n");
    test::EnvironmentGuard guard{{"PATH", "/usr/bin:/bin"}};
    // A $SHELL that is gone: the passwd entry's shell runs.
    for (const char* shell :
         {"/bin/bash", "/bin/sh", "/usr/bin/dash", "/bin/zsh", "/bin/mksh", "/usr/bin/fish", "/no/such/shell"}) {
        if ((shell == std::string_view("/bin/mksh") || shell == std::string_view("/usr/bin/fish")) &&
            !QFileInfo(QString::fromLatin1(shell)).isExecutable())
            continue;
        SCOPED_TRACE(shell);
        guard.set("SHELL", shell);
        auto chat = greetThrough(shell);
        ASSERT_EQ(chat->state(), ClaudeChat::State::idle()) << stateName(chat->state()).toStdString();
        EXPECT_EQ(chat->transcript().messages.size(), 2);
        // The application's scripts stay first on the PATH the login files set.
        const QJsonObject env = first("env").value("env").toObject();
        const QStringList path = env.value("PATH").toString().split(u':');
        ASSERT_FALSE(env.value("KESTRO_BIN").toString().isEmpty());
        EXPECT_EQ(path.value(0), env.value("KESTRO_BIN").toString());
        EXPECT_TRUE(path.contains(home.file(QStringLiteral("agent-bin"))));
        EXPECT_EQ(path.count(env.value("KESTRO_BIN").toString()), 1);
        EXPECT_FALSE(env.contains("KESTRO_LOGIN_SCRIPT"));
        chat->stop();
    }
}

// Many users set their PATH only where interactive shells read it: a node
// version manager writes it at the end of ~/.bashrc, after Debian's guard
// that returns early for other shells, or into ~/.zshrc. Terminals find
// `claude` there, and so must the chat; start-up files that talk, or that
// would wait on a terminal, must not stop it.
TEST_F(ChatFixture, TheAgentIsFoundOnThePathOfAnInteractiveShell) {
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("nvm-bin"))));
    ASSERT_TRUE(QFile::link(QStringLiteral(KESTRO_FAKE_AGENT), home.file(QStringLiteral("nvm-bin/") + kAgent)));
    const QByteArray interactive = "printf 'Good morning'\nread -r answer\nPATH=\"$HOME/nvm-bin:$PATH\"; export PATH\n";
    home.write(QStringLiteral(".profile"), "[ -f \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\"\n");
    home.write(QStringLiteral(".bashrc"), "case $- in *i*) ;; *) return;; esac\n" + interactive);
    home.write(QStringLiteral(".zshrc"), interactive);
    test::EnvironmentGuard guard{{"PATH", "/usr/bin:/bin"}};
    for (const char* shell : {"/bin/bash", "/bin/zsh"}) {
        SCOPED_TRACE(shell);
        guard.set("SHELL", shell);
        auto chat = greetThrough(shell);
        ASSERT_EQ(chat->state(), ClaudeChat::State::idle()) << stateName(chat->state()).toStdString();
        const QJsonObject env = first("env").value("env").toObject();
        const QStringList path = env.value("PATH").toString().split(u':');
        EXPECT_EQ(path.value(0), env.value("KESTRO_BIN").toString());
        EXPECT_TRUE(path.contains(home.file(QStringLiteral("nvm-bin"))));
        chat->stop();
    }
}

// Login files that change folder (to a favourite work folder, say) must not
// move the agent out of the chat's folder: it reads and writes files there.
TEST_F(ChatFixture, TheAgentWorksInTheChatsFolderWhereverTheLoginFilesGo) {
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("elsewhere"))));
    const QByteArray login = "cd \"$HOME/elsewhere\"\n";
    home.write(QStringLiteral(".profile"), login);
    home.write(QStringLiteral(".zprofile"), login);
    home.write(QStringLiteral(".config/fish/config.fish"), login);
    // Opened through a link, as the agent has always seen it: by its own path.
    const QString real = home.file(QStringLiteral("project's folder"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString folder = home.file(QStringLiteral("link to it"));
    ASSERT_TRUE(QFile::link(real, folder));
    test::EnvironmentGuard guard{{"SHELL", "/bin/bash"}};
    for (const char* shell : {"/bin/bash", "/usr/bin/dash", "/bin/zsh", "/usr/bin/fish"}) {
        if (!QFileInfo(QString::fromLatin1(shell)).isExecutable())
            continue;
        SCOPED_TRACE(shell);
        guard.set("SHELL", shell);
        recordPath = home.file(QStringLiteral("record-%1.jsonl").arg(QFileInfo(QString::fromLatin1(shell)).fileName()));
        script(handshake());
        ClaudeChat chat(QUrl::fromLocalFile(folder), std::nullopt, services());
        ASSERT_TRUE(chat.launchIfNeeded(false));
        ASSERT_TRUE(test::waitFor([&] { return !first("cwd").isEmpty(); }, 20000));
        EXPECT_EQ(first("cwd").value("cwd").toString(), QDir(real).canonicalPath());
        EXPECT_EQ(first("env").value("env").toObject().value("PWD").toString(), QDir(real).canonicalPath());
        chat.stop();
    }
}

// A login shell that ends in its login files never starts the agent: the
// failure says so, with what the shell wrote. What login files write on
// standard error is no part of the agent's own failure.
TEST_F(ChatFixture, ALoginShellThatEndsBeforeTheAgentIsExplained) {
    const struct {
        const char* shell;
        const char* file;
        QByteArray text;
        QString failure;
    } cases[] = {
        {"/bin/bash", ".profile", "echo 'profile: no such tool' >&2\nexit 3\n",
         QStringLiteral("Claude didn't start: your login shell (bash) ended before it got to it, with exit status 3. "
                        "Something in ~/.bash_profile, ~/.bash_login or ~/.profile ends the shell; mend that, then "
                        "send your message again.\n\nprofile: no such tool")},
        {"/bin/zsh", ".zprofile", "exit 4\n",
         QStringLiteral("Claude didn't start: your login shell (zsh) ended before it got to it, with exit status 4. "
                        "Something in ~/.zprofile or ~/.zshenv ends the shell; mend that, then send your message "
                        "again.")},
        {"/bin/bash", ".profile", "echo 'profile: just saying' >&2\n", QStringLiteral("Invalid API key")},
        // Login files that send the shell's standard error away: an agent
        // that has answered has started all the same.
        {"/bin/bash", ".profile", "exec 2>/dev/null\n",
         QStringLiteral("Claude stopped unexpectedly. Send a message to start it again.")},
    };
    test::EnvironmentGuard guard{{"SHELL", "/bin/bash"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        guard.set("SHELL", c.shell);
        const QString written = home.write(QString::fromLatin1(c.file), c.text);
        script(handshake() +
               QList<QJsonObject>{expect("\"type\":\"user\""), err(QStringLiteral("Invalid API key")), exit(1)});
        auto chat = makeChat();
        chat->send(QStringLiteral("hi"));
        ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 20000));
        EXPECT_EQ(chat->state(), ClaudeChat::State::failed(c.failure));
        QFile::remove(written);
    }
}

// Without the agent on the login shell's PATH, the failure says where the
// shell looked and what to do, not the shell's own words.
TEST_F(ChatFixture, AnAgentTheLoginShellCannotFindIsExplained) {
    test::EnvironmentGuard guard{{"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/bash"}};
    base = QLatin1String(kAgent) + QStringLiteral(" --chrome");
    auto chat = makeChat();
    chat->send(QStringLiteral("hello"));
    ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 20000));
    const QString failure = std::get<ClaudeChat::State::Failed>(chat->state().value).message;
    EXPECT_THAT(failure.toStdString(), ::testing::StartsWith("Claude Code wasn't found: your login shell (bash) looked "
                                                             "for \u201ckestro-test-agent\u201d in "));
    // Where it looked: the PATH the login files (here the system's) set.
    EXPECT_THAT(failure.toStdString(), ::testing::MatchesRegex(".* in (/[^,]+, )*/usr/bin, (/[^,]+, )*/bin\\. Install.*"));
    EXPECT_THAT(failure.toStdString(), ::testing::HasSubstr("npm install -g @anthropic-ai/claude-code"));
    EXPECT_THAT(failure.toStdString(),
                ::testing::EndsWith("on PATH in ~/.bash_profile, ~/.bash_login or ~/.profile, then send your message again."));
    EXPECT_EQ(chat->transcript().messages.size(), 1);
}

TEST(ClaudeChatScript, TheLaunchLooksForAPlainProgramOnly) {
    const QString zsh = QStringLiteral("/bin/zsh");
    const QString bash = QStringLiteral("/bin/bash");
    EXPECT_TRUE(ClaudeChat::launchScript(QStringLiteral("claude --chrome"), {"-p"}, zsh).contains(u"; command -v claude "));
    EXPECT_TRUE(ClaudeChat::launchScript(QStringLiteral("~/bin/claude"), {"-p"}, bash).contains(u"; command -v ~/bin/claude "));
    // Quoted words and assignments in front are left to the shell.
    for (const QString& base : {QStringLiteral("'/opt/my tools/claude' -x"), QStringLiteral("FOO=1 claude")})
        EXPECT_FALSE(ClaudeChat::launchScript(base, {"-p"}, bash).contains(u"command -v")) << base.toStdString();
    EXPECT_TRUE(ClaudeChat::launchScript(QStringLiteral("claude"), {"-p"}, bash)
                    .endsWith(ClaudeChat::script("claude", {"-p"}, false)));
    EXPECT_TRUE(ClaudeChat::launchScript(QStringLiteral("claude"), {"-p"}, zsh)
                    .endsWith(ClaudeChat::script("claude", {"-p"}, true)));
}

TEST_F(ChatFixture, OutputOfAStoppedAgentIsDropped) {
    // The agent shrugs off the stop and keeps talking.
    script({{{"ignoreTerm", true}}, out(line::rateLimits()), expect("\"type\":\"user\""), sleep(400),
            out(line::assistant("late", "stale")), out(line::result())});
    auto chat = makeChat();
    chat->send(QStringLiteral("hi"));
    ASSERT_TRUE(test::waitFor([&] { return !rateLimits.isEmpty(); }, 15000));
    ASSERT_TRUE(waitForInputs(2));
    const pid_t pid = pid_t(chat->processID());
    chat->stop();
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    // The agent writes its lines, sees its input end and exits; by the time
    // it is reaped its output has been read.
    ASSERT_TRUE(test::waitFor([&] { return ::kill(pid, 0) != 0; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(chat->transcript().messages.size(), 1);
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
}

TEST_F(ChatFixture, AnAssignmentBeforeTheCommandReachesTheAgent) {
    script(handshake());
    base = QStringLiteral("KESTRO_TEST_MARK=yes ") + baseCommand();
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return !first("env").isEmpty(); }, 15000));
    EXPECT_EQ(first("env").value("env").toObject().value("KESTRO_TEST_MARK").toString(), QStringLiteral("yes"));
    chat->stop();
}

TEST_F(ChatFixture, AWriteToAVanishedAgentFailsQuietly) {
    script({expect("initialize"), {{"closeOut", true}}, exit(0)});
    auto chat = makeChat();
    // As in the application, broken pipes raise no signal (SIGPIPE is ignored
    // process-wide): the writes must neither block nor fail loudly.
    ASSERT_TRUE(chat->launchIfNeeded(false));
    const qint64 pid = chat->processID();
    ASSERT_TRUE(test::waitFor([&] { return ::kill(pid_t(pid), 0) != 0 || !chat->isRunning(); }, 15000));
    for (int i = 0; i < 20; ++i)
        chat->send(QString(70000, QLatin1Char('x')));
    test::waitFor([&] { return !chat->isRunning(); }, 15000);
    SUCCEED();
}

TEST_F(ChatFixture, StopEndsTheAgentsWholeGroup) {
    // The agent leaves a child of its own running, as a tool would.
    const QString childPid = home.file(QStringLiteral("child.pid"));
    script(handshake());
    base = QStringLiteral("sh -c 'sleep 300 & echo $! > ") + childPid + QStringLiteral("; exec ") + baseCommand() +
           QStringLiteral(" \"$@\"' sh");
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(childPid) && QFile(childPid).size() > 0; }, 15000));
    ASSERT_TRUE(waitForInputs(1));
    QFile file(childPid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    QCoro::waitFor(chat->stopAndWait());
    EXPECT_TRUE(test::waitFor([&] { return ::kill(child, 0) != 0; }, 15000));
}

TEST_F(ChatFixture, StopAndWaitKillsAnAgentThatIgnoresTheStop) {
    script({{{"ignoreTerm", true}}, out(line::rateLimits()), sleep(60000)});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    // The agent has taken to ignoring SIGTERM once its first line arrives.
    ASSERT_TRUE(test::waitFor([&] { return !rateLimits.isEmpty(); }, 15000));
    const pid_t pid = pid_t(chat->processID());
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(chat->stopAndWait());
    const qint64 waited = timer.elapsed();
    EXPECT_GE(waited, 4500);
    EXPECT_LT(waited, 15000);
    EXPECT_TRUE(test::waitFor([&] { return ::kill(pid, 0) != 0; }, 15000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
}

TEST_F(ChatFixture, StopAndWaitReturnsAtOnceForAnAgentThatExits) {
    script(handshake());
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    // Checks that would give a stubborn agent twenty minutes before the kill.
    ClaudeChat::Timing timing;
    timing.controlTimeout = 20s;
    timing.exitChecks = 12000;
    chat->setTiming(timing);
    ASSERT_TRUE(waitForInputs(1));
    auto stopped = chat->stopAndWait();
    EXPECT_TRUE(test::waitFor([&] { return stopped.isReady(); }, 60000));
    EXPECT_FALSE(chat->isRunning());
}

TEST_F(ChatFixture, SwitchSessionResumesASavedSessionOnly) {
    script(handshake());
    auto chat = makeChat();
    const QString saved = QStringLiteral("0b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8");
    home.write(QStringLiteral(".claude/projects/-some-project/") + saved + QStringLiteral(".jsonl"), {});
    chat->switchSession(ClaudeSessionID::parse(saved.toUpper()));
    ASSERT_TRUE(test::waitFor([&] { return !argv().isEmpty(); }, 15000));
    EXPECT_EQ(argv().mid(9), (QStringList{"--resume", saved})) << "the agent is given the lower-case key";
    EXPECT_EQ(chat->sessionID().key(), saved);

    QFile::remove(recordPath);
    script(handshake());
    chat->switchSession();
    ASSERT_TRUE(test::waitFor([&] { return !argv().isEmpty(); }, 15000));
    EXPECT_EQ(argv().mid(9), (QStringList{"--session-id", chat->sessionID().key()}));
    EXPECT_NE(chat->sessionID().key(), saved);
    EXPECT_EQ(chat->title(), QStringLiteral("Claude"));
    chat->stop();
}

TEST_F(ChatFixture, ASavedConversationLoadsAboveTheFirstTurn) {
    script(handshake());
    QSemaphore release;
    ClaudeChat::Services s = services();
    s.loadTranscript = [&release](const ClaudeSessionID&) {
        release.acquire();
        ChatTranscript saved;
        saved.messages.append(ChatMessage{QStringLiteral("saved-1"), ChatMessage::Role::user,
                                          {ChatBlock::text(QStringLiteral("saved-1-text"), QStringLiteral("Earlier question"))},
                                          QDateTime::currentDateTime(), false});
        return std::optional<ChatTranscript>(saved);
    };
    ClaudeChat chat(QUrl::fromLocalFile(home.path()), ClaudeSessionID::parse(QStringLiteral("0b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8")), s);
    EXPECT_TRUE(chat.isLoadingHistory());
    chat.send(QStringLiteral("A new question"));
    release.release();
    ASSERT_TRUE(test::waitFor([&] { return !chat.isLoadingHistory(); }, 15000));
    ASSERT_EQ(chat.transcript().messages.size(), 2);
    EXPECT_EQ(chat.transcript().messages.first().id, QStringLiteral("saved-1"));
    // The title came from the first turn, which was sent before the load ended.
    EXPECT_EQ(chat.title(), QStringLiteral("A new question"));
    chat.stop();

    ClaudeChat resumed(QUrl::fromLocalFile(home.path()), ClaudeSessionID::parse(QStringLiteral("0b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8")), s);
    release.release();
    ASSERT_TRUE(test::waitFor([&] { return !resumed.isLoadingHistory(); }, 15000));
    EXPECT_EQ(resumed.title(), QStringLiteral("Earlier question"));
}

// A task of a saved conversation whose end never reached the file ended
// with its process: it shows as ended, never as running. One the live
// process runs keeps running.
TEST_F(ChatFixture, SavedTasksWithoutAnEndAreNotRunning) {
    using E = ChatEvent;
    ClaudeChat::Services s = services();
    s.loadTranscript = [](const ClaudeSessionID&) {
        ChatTranscript saved;
        saved.apply(E::Assistant{QStringLiteral("m1"),
                                 {ChatBlock::tool(ChatToolCall{QStringLiteral("old"), QStringLiteral("Agent")})},
                                 {}, {}, {}});
        saved.apply(E::TaskStarted{QStringLiteral("old"), QStringLiteral("t-old"), QStringLiteral("Look"),
                                   std::nullopt, true});
        saved.apply(E::TaskStarted{QStringLiteral("live"), QStringLiteral("t-live"), QStringLiteral("Live"),
                                   std::nullopt, true});
        return std::optional<ChatTranscript>(saved);
    };
    script(handshake());
    ClaudeChat chat(QUrl::fromLocalFile(home.path()), std::nullopt, s);
    chat.switchSession(ClaudeSessionID::parse(QStringLiteral("0b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8")));
    chat.handle({ChatEvent{E::TaskStarted{QStringLiteral("live"), QStringLiteral("t-live"), QStringLiteral("Live"),
                                          std::nullopt, true}}});
    ASSERT_TRUE(test::waitFor([&] { return !chat.isLoadingHistory(); }, 15000));
    const auto statusOf = [&](const QString& id) {
        for (const ChatSubagent& agent : chat.transcript().subagents)
            if (agent.id == id)
                return std::optional(agent.status);
        return std::optional<ChatSubagent::Status>();
    };
    EXPECT_EQ(statusOf(QStringLiteral("old")), ChatSubagent::Status::failed);
    EXPECT_EQ(statusOf(QStringLiteral("live")), ChatSubagent::Status::running);
    const ChatToolCall* call = chat.transcript().messages.first().blocks.first().toolCall();
    ASSERT_TRUE(call);
    EXPECT_NE(call->status, ChatToolCall::Status::running);
    chat.stop();
}

// ---- Control requests.

TEST_F(ChatFixture, ControlRequestsAnswerFailAndTimeOut) {
    script(handshake() + QList<QJsonObject>{expect("\"set_model\""), out(line::answer()), expect("get_settings"),
                                            out(line::answer({{"applied", QJsonObject{{"model", "claude-x-1"},
                                                                                      {"effort", "high"}}}})),
                                            expect("\"set_model\""), out(line::error("No such model")),
                                            expect("get_settings"), out(line::answer()), expect("\"set_model\""),
                                            expect("get_settings"), sleep(60000)});
    auto chat = makeChat();
    ClaudeChat::Timing timing;
    timing.controlTimeout = 1500ms;
    chat->setTiming(timing);
    const auto notices = [&] {
        QStringList texts;
        for (const ChatMessage& m : chat->transcript().messages)
            if (m.role == ChatMessage::Role::system)
                for (const ChatBlock& b : m.blocks)
                    if (const auto* t = b.as<ChatBlock::Text>())
                        texts.append(t->text);
        return texts;
    };

    chat->setModel(QStringLiteral("opus"));
    EXPECT_EQ(chat->chosenModel(), QStringLiteral("opus"));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.model == QStringLiteral("claude-x-1"); }, 15000));
    EXPECT_EQ(chat->transcript().status.effort, QStringLiteral("high"));
    EXPECT_EQ(chat->chosenModel(), QStringLiteral("opus"));
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(kinds().mid(0, 3), (QStringList{"initialize", "set_model", "get_settings"}));

    chat->setModel(QStringLiteral("nope"));
    ASSERT_TRUE(test::waitFor([&] { return !notices().isEmpty(); }, 15000));
    EXPECT_EQ(notices(), QStringList{"Couldn't switch to nope: No such model"});
    EXPECT_EQ(chat->chosenModel(), std::nullopt);

    chat->setModel(QStringLiteral("slow"));
    ASSERT_TRUE(test::waitFor([&] { return notices().size() == 2; }, 15000));
    EXPECT_EQ(notices().last(), QStringLiteral("Couldn't switch to slow: Claude didn't answer."));
    EXPECT_EQ(chat->chosenModel(), std::nullopt);
    chat->stop();
}

TEST_F(ChatFixture, StopFailsWaitingRequestsAndNeverRestartsTheAgent) {
    script(handshake() + QList<QJsonObject>{expect("\"set_model\""), sleep(60000)});
    auto chat = makeChat();
    std::optional<Expected<QByteArray>> direct;
    auto request = [&]() -> QCoro::Task<> { direct = co_await chat->control(QStringLiteral("get_usage")); };
    chat->setModel(QStringLiteral("opus"));
    ASSERT_TRUE(waitForInputs(2));
    request();
    chat->stop();
    const qint64 generation = chat->generation();
    ASSERT_TRUE(test::waitFor([&] { return direct.has_value(); }, 5000));
    EXPECT_EQ(direct->error(), QStringLiteral("Claude stopped."));
    // The failed switch reports itself, and its settings refresh finds the
    // chat stopped instead of starting the agent again.
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().messages.size() == 1; }, 5000));
    EXPECT_FALSE(chat->isRunning());
    EXPECT_EQ(chat->generation(), generation);
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    direct.reset();
    request();
    ASSERT_TRUE(test::waitFor([&] { return direct.has_value(); }, 5000));
    EXPECT_EQ(direct->error(), QStringLiteral("Claude isn't running."));
    EXPECT_FALSE(chat->isRunning());
}

TEST_F(ChatFixture, ACapabilitiesAnswerRefreshesTheSettings) {
    const QJsonObject capabilities{
        {"commands", QJsonArray{QJsonObject{{"name", "review"}, {"description", "Review"}}}},
        {"models", QJsonArray{QJsonObject{{"value", "opus"}, {"resolvedModel", "claude-opus-x"},
                                          {"displayName", "Opus"}}}}};
    script({expect("\"initialize\""), out(line::answer(capabilities)), expect("get_settings"),
            out(line::answer({{"applied", QJsonObject{{"model", "claude-opus-x"}}}}))});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.model.has_value(); }, 15000));
    ASSERT_EQ(chat->models().size(), 1);
    EXPECT_EQ(chat->transcript().status.modelName, QStringLiteral("Opus"));
    EXPECT_EQ(knownCommands->value(chat->folder()), chat->commands());
    // A chat made later for the folder starts with them.
    EXPECT_EQ(makeChat()->commands(), chat->commands());
    chat->stop();
}

// ---- Requests of the agent.

TEST_F(ChatFixture, APermissionIsAllowedAtOnceOnlyInTheBypassMode) {
    const struct {
        std::optional<QString> mode;
        bool shown;
    } cases[] = {{std::nullopt, true}, {QStringLiteral("default"), true}, {QStringLiteral("bypassPermissions"), false}};
    for (const auto& c : cases) {
        QFile::remove(recordPath);
        QList<QJsonObject> steps{expect("\"initialize\""), out(line::answer())};
        if (c.mode)
            steps.append(out(line::init(*c.mode)));
        steps += {out(line::permission("p1", "ls")), sleep(60000)};
        script(steps);
        auto chat = makeChat();
        ASSERT_TRUE(chat->launchIfNeeded(false));
        if (c.shown) {
            ASSERT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value(); }, 15000));
            EXPECT_EQ(chat->pendingPermission()->summary.isEmpty(), false);
            EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
            EXPECT_EQ(kinds(), QStringList{"initialize"});
        } else {
            ASSERT_TRUE(waitForInputs(2));
            EXPECT_EQ(kinds(), (QStringList{"initialize", "allow p1"}));
            EXPECT_FALSE(chat->pendingPermission().has_value());
        }
        chat->stop();
    }
}

// A mode counts once the agent has taken it: a tool request that arrives
// while the switch is on its way is the user's to decide, and so is every one
// after the agent refused the switch.
TEST_F(ChatFixture, OnlyABypassModeTheAgentTookAllowsAtOnce) {
    const QString bypass = QStringLiteral("bypassPermissions");
    script(handshake() + QList<QJsonObject>{expect("set_permission_mode"), out(line::permission("p1", "ls")),
                                            out(line::error("no bypass here")), out(line::permission("p2", "id")),
                                            expect("\"p2\""),
                                            expect("set_permission_mode"), out(line::answer({{"mode", bypass}})),
                                            out(line::permission("p3", "pwd")), sleep(60000)});
    base = baseCommand() + QStringLiteral(" --dangerously-skip-permissions");
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.permissionMode.has_value(); }, 15000));

    chat->setPermissionMode(bypass);
    EXPECT_EQ(chat->transcript().status.permissionMode, bypass) << "the switch shows at once";
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value(); }, 15000));
    EXPECT_EQ(chat->pendingPermission()->id, QStringLiteral("p1"));
    chat->respond(*chat->pendingPermission(), false);

    // Refused: the mode goes back, and the next request waits for the user too.
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value(); }, 15000));
    EXPECT_EQ(chat->pendingPermission()->id, QStringLiteral("p2"));
    EXPECT_EQ(chat->transcript().status.permissionMode, QStringLiteral("default"));
    chat->respond(*chat->pendingPermission(), false);

    // Taken: from then on a request is allowed at once.
    chat->setPermissionMode(bypass);
    ASSERT_TRUE(test::waitFor([&] { return kinds().contains(QStringLiteral("allow p3")); }, 15000)) << kinds().join(", ").toStdString();
    EXPECT_EQ(kinds(), (QStringList{"initialize", "set_permission_mode", "deny p1", "deny p2", "set_permission_mode",
                                    "allow p3"}));
    EXPECT_FALSE(chat->pendingPermission().has_value());
    chat->stop();
}

// The agent refuses the bypass mode unless it was started to allow it: the
// chat says so at once instead of asking for what must fail.
TEST_F(ChatFixture, TheBypassModeNeedsTheFlagThatAllowsIt) {
    for (const char* command : {"claude --chrome", "claude --dangerously-skip-permissions=x", "claude --bypass"})
        EXPECT_FALSE(ClaudeChat::allowsBypass(QString::fromLatin1(command))) << command;
    for (const char* command : {"claude --dangerously-skip-permissions", "claude --allow-dangerously-skip-permissions -x",
                                "FOO=1 claude --chrome\t--dangerously-skip-permissions"})
        EXPECT_TRUE(ClaudeChat::allowsBypass(QString::fromLatin1(command))) << command;

    script(handshake() + QList<QJsonObject>{sleep(60000)});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.permissionMode.has_value(); }, 15000));
    EXPECT_FALSE(chat->canBypassPermissions());
    chat->setPermissionMode(QStringLiteral("bypassPermissions"));
    EXPECT_EQ(chat->transcript().status.permissionMode, QStringLiteral("default"));
    ASSERT_FALSE(chat->transcript().messages.isEmpty());
    const ChatMessage& note = chat->transcript().messages.last();
    EXPECT_EQ(note.role, ChatMessage::Role::system);
    ASSERT_FALSE(note.blocks.isEmpty());
    EXPECT_EQ(note.blocks.first().as<ChatBlock::Text>()->text, QString(ClaudeChat::bypassUnavailable));
    chat->stop();
    EXPECT_EQ(kinds(), QStringList{"initialize"});
}

TEST_F(ChatFixture, RequestsQueueAndAreAnsweredOneAtATime) {
    script(handshake() + QList<QJsonObject>{out(line::permission("p1", "ls")), out(line::permission("p2", "pwd")),
                                            out(line::permission("p3", "id")), out(line::question("q1")),
                                            expect("\"p1\""), out(line::cancel("p3")), out(line::rateLimits()),
                                            sleep(60000)});
    auto chat = makeChat();
    QSignalSpy permissionChanges(chat.get(), &ClaudeChat::pendingPermissionChanged);
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingQuestion().has_value(); }, 15000));
    ASSERT_EQ(chat->pendingPermission()->id, QStringLiteral("p1"));
    EXPECT_EQ(permissionChanges.count(), 1);

    // An answer to a request that is not the one shown is ignored.
    ChatPermission other = *chat->pendingPermission();
    other.id = QStringLiteral("p2");
    chat->respond(other, true);
    EXPECT_EQ(chat->pendingPermission()->id, QStringLiteral("p1"));

    chat->respond(*chat->pendingPermission(), false);
    ASSERT_EQ(chat->pendingPermission()->id, QStringLiteral("p2"));
    EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
    // The agent withdraws p3 while p2 is shown.
    ASSERT_TRUE(test::waitFor([&] { return !rateLimits.isEmpty(); }, 15000));
    chat->respond(*chat->pendingPermission(), true);
    EXPECT_FALSE(chat->pendingPermission().has_value());

    chat->answer(*chat->pendingQuestion(), {{QStringLiteral("Which one?"), QStringLiteral("A")}});
    EXPECT_FALSE(chat->pendingQuestion().has_value());
    EXPECT_EQ(chat->state(), ClaudeChat::State::working());
    ASSERT_TRUE(waitForInputs(4));
    EXPECT_EQ(kinds(), (QStringList{"initialize", "deny p1", "allow p2", "allow q1"}));
    EXPECT_EQ(inputs()[1].value("response").toObject().value("response").toObject().value("message").toString(),
              QStringLiteral("The user declined this tool use."));
    const QJsonObject updated =
        inputs()[3].value("response").toObject().value("response").toObject().value("updatedInput").toObject();
    EXPECT_EQ(updated.value("answers").toObject().value("Which one?").toString(), QStringLiteral("A"));
    EXPECT_TRUE(updated.contains("questions"));
    chat->stop();
}

TEST_F(ChatFixture, InterruptDeniesEveryWaitingRequestThenInterrupts) {
    script(handshake() + QList<QJsonObject>{out(line::question("q1")), out(line::permission("p1", "ls")),
                                            out(line::permission("p2", "pwd")), out(line::rateLimits()),
                                            sleep(60000)});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return !rateLimits.isEmpty(); }, 15000));
    chat->interrupt();
    EXPECT_FALSE(chat->pendingQuestion().has_value());
    EXPECT_FALSE(chat->pendingPermission().has_value());
    EXPECT_EQ(chat->state(), ClaudeChat::State::working());
    ASSERT_TRUE(waitForInputs(5));
    EXPECT_EQ(kinds(), (QStringList{"initialize", "deny q1", "deny p1", "deny p2", "interrupt"}));
    EXPECT_EQ(inputs()[1].value("response").toObject().value("response").toObject().value("message").toString(),
              QStringLiteral("The user interrupted."));
    chat->stop();
}

// An agent that goes silent mid-turn is asked whether it still answers (a
// prompt sent to it asks at once, Escape gives it a while to stop). One
// that does not answer is ended, the chat says so, and the next prompt
// starts a new agent.
TEST_F(ChatFixture, AnAgentThatStopsAnsweringIsEndedAndTheNextPromptWorks) {
    const QString stoppedAnswering =
        QStringLiteral("Claude stopped answering, so Kestro ended it. Send a message to start it again.");
    const QString didNotStop = QStringLiteral("Claude didn't stop when asked, so Kestro ended it. Send a message to "
                                              "start it again.");
    const struct {
        const char* name;
        std::function<void(ClaudeChat::Timing&)> shorten;
        std::function<void(ClaudeChat&)> act;
        QString failure;
    } cases[] = {
        {"silent", [](ClaudeChat::Timing& t) { t.silenceBeforeProbe = 300ms; }, [](ClaudeChat&) {}, stoppedAnswering},
        {"a second prompt", [](ClaudeChat::Timing& t) { t.silenceBeforePromptProbe = 0ms; },
         [](ClaudeChat& c) { c.send(QStringLiteral("are you there?")); }, stoppedAnswering},
        {"escape", [](ClaudeChat::Timing& t) { t.interruptTimeout = 300ms; }, [](ClaudeChat& c) { c.interrupt(); },
         didNotStop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), sleep(60000)});
        auto chat = makeChat();
        ClaudeChat::Timing timing;
        timing.controlTimeout = 1s;
        c.shorten(timing);
        chat->setTiming(timing);
        chat->send(QStringLiteral("hello"));
        ASSERT_TRUE(test::waitFor([&] { return kinds().contains("user"); }, 15000));
        c.act(*chat);
        ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 20000))
            << stateName(chat->state()).toStdString();
        EXPECT_EQ(chat->state(), ClaudeChat::State::failed(c.failure));
        EXPECT_FALSE(chat->isRunning());

        script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), out(line::assistant("m2", "Back")),
                                                out(line::result())});
        chat->send(QStringLiteral("again"));
        ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 20000))
            << stateName(chat->state()).toStdString();
        chat->stop();
    }
}

// An agent ended for not answering may be past taking the termination
// signal too: it is killed after the grace of a stop-and-wait, not left
// running beside the next one.
TEST_F(ChatFixture, AnAgentEndedForNotAnsweringIsKilledWhenItIgnoresTheStop) {
    script(handshake() + QList<QJsonObject>{{{"ignoreTerm", true}}, expect("\"type\":\"user\""), sleep(60000)});
    auto chat = makeChat();
    ClaudeChat::Timing timing;
    timing.controlTimeout = 1s;
    timing.silenceBeforeProbe = 300ms;
    timing.exitChecks = 3;
    chat->setTiming(timing);
    chat->send(QStringLiteral("hello"));
    ASSERT_TRUE(test::waitFor([&] { return kinds().contains("user"); }, 15000));
    const pid_t pid = pid_t(chat->processID());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Failed>(); }, 20000))
        << stateName(chat->state()).toStdString();
    EXPECT_TRUE(test::waitFor([&] { return ::kill(pid, 0) != 0; }, 20000));
}

// The strip's context window is the one the agent's context report names
// (what /context shows), not its results': asked once, kept afterwards.
TEST_F(ChatFixture, TheContextWindowIsTheContextReports) {
    script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), out(line::assistant("m1", "One")),
                                            out(line::resultWithWindow(1000000)), expect("get_context_usage"),
                                            out(line::answer({{"maxTokens", 400000}, {"totalTokens", 15000}})),
                                            expect("\"type\":\"user\""), out(line::assistant("m2", "Two")),
                                            out(line::resultWithWindow(1000000))});
    auto chat = makeChat();
    chat->send(QStringLiteral("one"));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.contextWindowReported; }, 20000));
    EXPECT_EQ(chat->transcript().status.contextWindow, 400000);
    chat->send(QStringLiteral("two"));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().messages.size() == 4 && chat->state() == ClaudeChat::State::idle(); },
                              20000));
    EXPECT_EQ(chat->transcript().status.contextWindow, 400000);
    EXPECT_EQ(kinds().count("get_context_usage"), 1);
    chat->stop();
}

// An agent that answers when asked is left to its turn, however long.
TEST_F(ChatFixture, AQuietAgentThatAnswersKeepsItsTurn) {
    script(handshake() + QList<QJsonObject>{expect("\"type\":\"user\""), expect("mcp_status"), out(line::answer()),
                                            expect("mcp_status"), out(line::answer()),
                                            out(line::assistant("m1", "Done")), out(line::result())});
    auto chat = makeChat();
    ClaudeChat::Timing timing;
    timing.controlTimeout = 20s;
    timing.silenceBeforeProbe = 200ms;
    chat->setTiming(timing);
    chat->send(QStringLiteral("hello"));
    ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 20000))
        << stateName(chat->state()).toStdString();
    EXPECT_EQ(kinds().count("mcp_status"), 2);
    EXPECT_TRUE(chat->isRunning());
    chat->stop();
}

TEST_F(ChatFixture, AWaitingChatStaysWaitingWhileTheAgentStreams) {
    // The agent asks for its first tool while it still writes the second.
    script(handshake() + QList<QJsonObject>{out(line::permission("p1", "touch a")), out(line::assistant("m1", "More")),
                                            out(line::permission("p2", "touch b")), out(line::rateLimits()),
                                            sleep(60000)});
    auto chat = makeChat();
    ASSERT_TRUE(chat->launchIfNeeded(false));
    ASSERT_TRUE(test::waitFor([&] { return !rateLimits.isEmpty(); }, 15000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
    ASSERT_TRUE(states.contains("waiting"));
    EXPECT_FALSE(states.mid(states.indexOf("waiting")).contains("working")) << states.join(", ").toStdString();
    chat->respond(*chat->pendingPermission(), true);
    EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
    chat->respond(*chat->pendingPermission(), true);
    EXPECT_EQ(chat->state(), ClaudeChat::State::working());
    chat->stop();
}

TEST_F(ChatFixture, ARequestThatOutlivesItsTurnDoesNotStartItAgain) {
    // The agent ends its turn while a request still waits: answering it,
    // or the agent withdrawing it, leaves the chat as the turn's end did.
    using E = ChatEvent;
    const E permission = E::Permission{QStringLiteral("p1"), QByteArrayLiteral("{}"), QStringLiteral("Bash"), {}};
    const E failed = E::Result{QStringLiteral("API Error: 529 Overloaded")};
    const struct {
        QList<E> batch;
        bool cancel;
        ClaudeChat::State after;
    } cases[] = {
        {{permission, E::Result{}}, false, ClaudeChat::State::idle()},
        {{permission, E::Result{}}, true, ClaudeChat::State::idle()},
        {{permission, failed}, false, ClaudeChat::State::failed(QStringLiteral("API Error: 529 Overloaded"))},
    };
    for (const auto& c : cases) {
        auto chat = makeChat();
        chat->handle(QList<E>{E::Initialized{}} + c.batch);
        ASSERT_TRUE(chat->pendingPermission());
        if (c.cancel)
            chat->handle({E::RequestCancelled{QStringLiteral("p1")}});
        else
            chat->respond(*chat->pendingPermission(), true);
        EXPECT_FALSE(chat->pendingPermission());
        EXPECT_EQ(chat->state(), c.after) << stateName(chat->state()).toStdString();
    }
    // A request answered in a turn that goes on keeps the chat working, and
    // the next turn's requests are the next turn's.
    auto chat = makeChat();
    chat->handle({E::Initialized{}, permission, E::Result{}, E::Initialized{},
                  E::Permission{QStringLiteral("p2"), QByteArrayLiteral("{}"), QStringLiteral("Bash"), {}}});
    chat->respond(*chat->pendingPermission(), true);
    EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
    chat->respond(*chat->pendingPermission(), true);
    EXPECT_EQ(chat->state(), ClaudeChat::State::working());
}

TEST_F(ChatFixture, APromptSentDuringATurnKeepsTheChatWorking) {
    // The agent reports no queued turn while the second prompt waits for its own.
    script(handshake() + QList<QJsonObject>{expect("First"), out(line::assistant("m1", "One")), expect("Second"),
                                            out(line::result()), out(line::init()), out(line::assistant("m2", "Two")),
                                            out(line::result()), sleep(60000)});
    auto chat = makeChat();
    chat->send(QStringLiteral("First"));
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().messages.size() == 2; }, 15000));
    chat->send(QStringLiteral("Second"));
    ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::idle(); }, 15000));
    EXPECT_EQ(states.count("idle"), 1) << states.join(", ").toStdString();
    EXPECT_EQ(chat->transcript().messages.last().id, QStringLiteral("m2"));
    chat->stop();

    // A prompt the agent took into the running turn: the chat is idle soon after.
    QFile::remove(recordPath);
    script(handshake() + QList<QJsonObject>{expect("First"), out(line::assistant("m1", "One")), expect("Second"),
                                            out(line::result()), sleep(60000)});
    auto absorbed = makeChat();
    ClaudeChat::Timing timing;
    timing.promptGrace = 200ms;
    absorbed->setTiming(timing);
    absorbed->send(QStringLiteral("First"));
    ASSERT_TRUE(test::waitFor([&] { return absorbed->transcript().messages.size() == 2; }, 15000));
    absorbed->send(QStringLiteral("Second"));
    EXPECT_TRUE(test::waitFor([&] { return absorbed->state() == ClaudeChat::State::idle(); }, 15000));
    absorbed->stop();
}

// ---- What each batch tells the views.

TEST_F(ChatFixture, EachBatchSignalsOnceWithWhatItChanged) {
    QList<ChatTranscriptChange> told;
    const auto taken = [&] { return std::exchange(told, {}); };
    std::unique_ptr<ClaudeChat> chat = makeChat();
    QObject::connect(chat.get(), &ClaudeChat::transcriptChanged,
                     [&](const ChatTranscriptChange& change) { told.append(change); });
    const auto text = [](const QString& id, const QString& t) { return ChatBlock::text(id, t); };
    ChatToolCall read;
    read.id = QStringLiteral("call-1");
    read.name = QStringLiteral("Read");
    read.status = ChatToolCall::Status::running;

    // One streamed reply of many deltas in one batch: one signal, one message.
    QList<ChatEvent> stream{ChatEvent{ChatEvent::StreamStart{QStringLiteral("m1")}},
                            ChatEvent{ChatEvent::StreamBlock{0, text(QString(), QString())}}};
    for (int i = 0; i < 200; ++i)
        stream.append(ChatEvent{ChatEvent::StreamDelta{0, QStringLiteral("word ")}});
    chat->handle(stream);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].appended, QStringList{QStringLiteral("m1")});
    EXPECT_TRUE(told[0].changed.isEmpty());
    taken();

    ChatTranscriptChange deltas;
    deltas.changed = {QStringLiteral("m1")};
    ChatTranscriptChange result;
    result.changed = {QStringLiteral("m1")};
    ChatTranscriptChange removed;
    removed.removed = {QStringLiteral("m3")};
    ChatTranscriptChange status;
    status.status = true;
    const struct {
        const char* name;
        QList<ChatEvent> batch;
        ChatTranscriptChange told;
    } cases[] = {
        {"deltas into the last message",
         {ChatEvent{ChatEvent::StreamDelta{0, QStringLiteral("more ")}}, ChatEvent{ChatEvent::StreamDelta{0, QStringLiteral("text")}}},
         deltas},
        {"a new message",
         {ChatEvent{ChatEvent::StreamStop{}},
          ChatEvent{ChatEvent::Assistant{QStringLiteral("m1"), {ChatBlock::tool(read)}, {}, {}, {}}},
          ChatEvent{ChatEvent::Assistant{QStringLiteral("m2"), {text(QString(), QStringLiteral("Reading."))}, {}, {}, {}}}},
         [] {
             ChatTranscriptChange c;
             c.appended = {QStringLiteral("m2")};
             c.changed = {QStringLiteral("m1")};
             return c;
         }()},
        {"a tool result reaching an earlier message",
         {ChatEvent{ChatEvent::ToolResults{{ChatToolResult{QStringLiteral("call-1"), QStringLiteral("1 line")}}, {}}}},
         result},
        {"an empty assistant message appears", {ChatEvent{ChatEvent::StreamStart{QStringLiteral("m3")}}},
         [] {
             ChatTranscriptChange c;
             c.appended = {QStringLiteral("m3")};
             return c;
         }()},
        {"and is removed as it ends empty", {ChatEvent{ChatEvent::StreamStop{}}}, removed},
        {"a mode change", {ChatEvent{ChatEvent::PermissionModeChanged{QStringLiteral("plan")}}}, status},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat->handle(c.batch);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].appended, c.told.appended);
        EXPECT_EQ(told[0].changed, c.told.changed);
        EXPECT_EQ(told[0].removed, c.told.removed);
        EXPECT_EQ(told[0].status, c.told.status);
        EXPECT_FALSE(told[0].reset);
        EXPECT_EQ(told[0].prepended, 0);
        taken();
    }

    // A prompt of the user's, and an effort change outside any batch, each
    // tell at once.
    chat->send(QStringLiteral("Thanks"));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told[0].appended.size(), 1);
    EXPECT_EQ(told[0].appended[0], chat->transcript().messages.last().id);
    chat->stop();
    taken();
    chat->setEffort(QStringLiteral("high"));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told[0].status);
    EXPECT_FALSE(told[0].touchesMessages());
    taken();
}

TEST_F(ChatFixture, ASessionSwitchResetsAndHistoryIsPrepended) {
    ClaudeChat::Services s = services();
    s.loadTranscript = [](const ClaudeSessionID&) {
        ChatTranscript saved;
        for (const char* id : {"saved-1", "saved-2"})
            saved.messages.append(ChatMessage{QLatin1String(id), ChatMessage::Role::user,
                                              {ChatBlock::text(QStringLiteral("t"), QStringLiteral("Earlier"))},
                                              QDateTime::currentDateTime(), false});
        return std::optional<ChatTranscript>(saved);
    };
    script(handshake());
    ClaudeChat chat(QUrl::fromLocalFile(home.path()), std::nullopt, s);
    QList<ChatTranscriptChange> told;
    QObject::connect(&chat, &ClaudeChat::transcriptChanged, [&](const ChatTranscriptChange& change) { told.append(change); });
    chat.handle({ChatEvent{ChatEvent::Assistant{QStringLiteral("live"), {ChatBlock::text(QString(), QStringLiteral("Hi"))}, {}, {}, {}}}});
    told.clear();
    chat.switchSession(ClaudeSessionID::parse(QStringLiteral("0b1c2d3e-4f50-4a61-8b72-93a4b5c6d7e8")));
    // The switch stops the agent (which ends its turn), starts afresh and
    // launches the agent again.
    EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(), [](const ChatTranscriptChange& c) { return c.reset; }));
    ASSERT_TRUE(test::waitFor([&] { return !chat.isLoadingHistory(); }, 15000));
    ASSERT_TRUE(test::waitFor([&] { return told.last().prepended == 2; }, 15000));
    EXPECT_FALSE(told.last().reset);
    EXPECT_EQ(chat.transcript().messages.size(), 2);
    chat.stop();
}

} // namespace
} // namespace kestro
