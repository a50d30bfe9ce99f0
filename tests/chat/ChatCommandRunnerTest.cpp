// The slash commands the application answers itself, against the scripted
// fake agent, and the hand-overs to the console through a fake console.
#include "app/LiveChatServices.h"
#include "chat/ChatCommandRunner.h"
#include "chat/ChatDraft.h"
#include "chat/engine/ClaudeChat.h"

#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestro {
namespace {

QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QJsonObject out(const QJsonObject& line) { return {{"out", json(line)}}; }
QJsonObject expect(const QString& text) { return {{"expect", text}}; }
QJsonObject answer(const QJsonObject& payload = {}) {
    return out({{"type", "control_response"},
                {"response", QJsonObject{{"subtype", "success"}, {"request_id", "{{id}}"}, {"response", payload}}}});
}

class Runner : public ::testing::Test {
protected:
    Runner() {
        ChatCommandRunner::Services s;
        s.ingestUsage = [this](const QJsonObject& usage, const QDateTime&) { ingested.append(usage); };
        s.projectsFolder = [this] { return home.file("projects"); };
        s.timing.controlTimeout = 20s;
        ChatCommandRunner::install(s);
    }
    ~Runner() override { ChatCommandRunner::install({}); }

    // Starts a chat whose agent follows `steps` after the handshake.
    std::unique_ptr<ClaudeChat> start(const QList<QJsonObject>& steps) {
        QByteArray bytes;
        for (const QJsonObject& step :
             QList<QJsonObject>{expect("\"initialize\""), answer(),
                                out({{"type", "system"}, {"subtype", "init"}, {"permissionMode", "default"}})} +
                 steps)
            bytes += QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n';
        const QString script = home.write("script.jsonl", bytes);
        ClaudeChat::Services s = liveChatServices();
        s.baseCommand = [=, this] {
            return ShellQuote::quoted(QStringLiteral(KESTRO_FAKE_AGENT)) + " --fake-script " +
                   ShellQuote::quoted(script) + " --fake-record " + ShellQuote::quoted(home.file("record.jsonl"));
        };
        s.mcpConfigFlags = [] { return QStringList(); };
        auto chat = std::make_unique<ClaudeChat>(QUrl::fromLocalFile(home.path()), std::nullopt, s);
        chat->launchIfNeeded(false);
        return chat;
    }
    // The control requests the agent received, by subtype.
    QStringList requests() const {
        QStringList list;
        for (const QByteArray& l : test::readAll(home.file("record.jsonl")).split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(l).object();
            const QJsonObject input = QJsonDocument::fromJson(entry.value("stdin").toString().toUtf8()).object();
            const QJsonObject request = input.value("request").toObject();
            if (input.value("type") == "control_request")
                list.append((request.value("subtype").toString() + " " + request.value("model").toString() +
                             request.value("mode").toString())
                                .trimmed());
        }
        return list;
    }
    void run(const QString& line, ClaudeChat& chat) {
        draft.setText(line);
        draft.send(chat);
    }

    test::TempHome home;
    ChatDraft draft;
    QList<QJsonObject> ingested;
};

TEST(ChatCommandRunnerArguments, PermissionModesAndSessionIDs) {
    EXPECT_EQ(ChatCommandRunner::permissionMode("plan"), "plan");
    EXPECT_EQ(ChatCommandRunner::permissionMode("ACCEPTEDITS"), "acceptEdits");
    EXPECT_EQ(ChatCommandRunner::permissionMode("Accept Edits"), "acceptEdits");
    EXPECT_EQ(ChatCommandRunner::permissionMode("Bypass"), "bypassPermissions");
    EXPECT_EQ(ChatCommandRunner::permissionMode("nope"), std::nullopt);
    EXPECT_TRUE(ChatCommandRunner::isSessionID("0A1B2C3D-0000-4000-8000-00000000ABCD"));
    EXPECT_FALSE(ChatCommandRunner::isSessionID("{0a1b2c3d-0000-4000-8000-00000000abcd}"));
    EXPECT_FALSE(ChatCommandRunner::isSessionID("latest"));
}

TEST_F(Runner, SettingsCommandsActAtOnceOrOpenTheirCards) {
    auto chat = start({expect("set_model"), answer(), expect("get_settings"), answer(), expect("set_permission_mode"),
                       answer(), {{"sleep", 60000}}});
    run("/model", *chat);
    EXPECT_TRUE(draft.panel() && draft.panel()->is<ChatPanel::Models>());
    EXPECT_EQ(draft.text(), "");
    run("/model Opus", *chat);
    EXPECT_FALSE(draft.panel());
    EXPECT_EQ(chat->chosenModel(), "Opus");
    run("/permissions nope", *chat);
    EXPECT_TRUE(draft.panel() && draft.panel()->is<ChatPanel::Permissions>());
    run("/permissions Plan", *chat);
    EXPECT_FALSE(draft.panel());
    EXPECT_TRUE(test::waitFor([&] { return requests().contains("set_permission_mode plan"); }, 20000))
        << requests().join(",").toStdString();
    EXPECT_TRUE(requests().contains("set_model Opus"));
    chat->stop();
}

TEST_F(Runner, RemoteControlTurnsOnOnlyWhenAskedTo) {
    auto chat = start({{{"sleep", 60000}}});
    run("/rc disable", *chat);
    EXPECT_TRUE(draft.panel() && draft.panel()->is<ChatPanel::RemoteControl>());
    EXPECT_TRUE(std::holds_alternative<ChatRemoteControl::Off>(chat->remoteControl().phase));
    run("/rc", *chat);
    EXPECT_TRUE(std::holds_alternative<ChatRemoteControl::Starting>(chat->remoteControl().phase));
    run("/rc STOP", *chat);
    EXPECT_TRUE(std::holds_alternative<ChatRemoteControl::Off>(chat->remoteControl().phase));
    chat->stop();
}

TEST_F(Runner, AReportFillsItsCardOnlyWhileTheCardIsOpen) {
    const QJsonObject usage{{"five_hour", QJsonObject{{"utilization", 12}}}};
    auto chat = start({expect("get_usage"), answer(usage), expect("get_usage"), answer(usage),
                       expect("get_usage"), {{"sleep", 300}}, answer(usage), expect("get_context_usage"),
                       answer({{"totalTokens", 10}, {"maxTokens", 100}}), {{"sleep", 60000}}});
    run("/usage", *chat);
    ASSERT_TRUE(draft.panel());
    EXPECT_EQ(draft.panel(), ChatPanel::usage());
    ASSERT_TRUE(test::waitFor([&] { return draft.panel() && draft.panel()->as<ChatPanel::Usage>()->report; }, 20000));
    ASSERT_EQ(ingested.size(), 1);
    EXPECT_EQ(ingested.first(), usage);

    // Closed before the answer: it stays closed.
    run("/usage", *chat);
    draft.setPanel(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return ingested.size() == 2; }, 20000));
    EXPECT_FALSE(draft.panel());

    // Replaced before the answer: the later card fills, the earlier answer is dropped.
    run("/usage", *chat);
    run("/context", *chat);
    ASSERT_TRUE(test::waitFor([&] { return draft.panel() && draft.panel()->is<ChatPanel::Context>() &&
                                           draft.panel()->as<ChatPanel::Context>()->report; },
                              20000));
    EXPECT_EQ(ingested.size(), 3);
    chat->stop();
}

TEST_F(Runner, ASilentAgentFailsTheCard) {
    ChatCommandRunner::Services s;
    s.timing.controlTimeout = 500ms;
    ChatCommandRunner::install(s);
    auto chat = start({{{"sleep", 60000}}});
    run("/status", *chat);
    ASSERT_TRUE(test::waitFor([&] { return draft.panel() && draft.panel()->is<ChatPanel::Failed>(); }, 20000));
    EXPECT_EQ(draft.panel(), ChatPanel::failed(ChatPanel::status().title(), "Claude didn't answer."));
    chat->stop();
}

// A console of scripted panes that records what the runner does.
struct FakeConsole : ChatCommandRunner::Console {
    QList<ChatCommandRunner::Pane> list;
    QStringList* calls;
    int checksUntilChild = -1; // never
    int* checks = nullptr;
    // The check at which a child of the login files' shows, gone at the next.
    int passingChildAt = -1;
    int* typedAt = nullptr;

    QList<ChatCommandRunner::Pane> panes() const override { return list; }
    void focus(const QString& pane) override { calls->append("focus " + pane); }
    void toggleView(const QString& pane) override { calls->append("toggle " + pane); }
    qint64 shellProcess(const QString&) const override { return 42; }
    QList<qint64> childProcesses(qint64) const override {
        ++*checks;
        if (*checks == passingChildAt)
            return {7};
        return checksUntilChild >= 0 && *checks > checksUntilChild ? QList<qint64>{9} : QList<qint64>{};
    }
    void type(const QString& pane, const QString& text) override {
        calls->append("type " + pane + " " + text);
        if (typedAt)
            *typedAt = *checks;
    }
};

TEST_F(Runner, ResumeFocusesThePaneThatShowsTheSessionElseSwitches) {
    auto chat = start({{{"sleep", 60000}}});
    const QString other = "0a1b2c3d-0000-4000-8000-00000000abcd";
    QStringList calls;
    ChatCommandRunner::Services s;
    s.console = [&](ClaudeChat&) {
        auto console = std::make_unique<FakeConsole>();
        console->calls = &calls;
        console->list = {{"plain", std::nullopt, nullptr},
                         {"mine", chat->sessionID().key(), chat.get()},
                         {"term", other, nullptr}};
        return console;
    };
    ChatCommandRunner::install(s);
    run("/resume " + other.toUpper(), *chat);
    EXPECT_EQ(calls, QStringList{"focus term"});

    const QString before = chat->sessionID().key();
    run("/resume " + before, *chat);
    EXPECT_EQ(calls.size(), 1) << "the chat's own pane does not count";
    chat->stop();
}

TEST_F(Runner, RunInTerminalTypesOnceTheAgentRunsAndGivesUpOtherwise) {
    auto chat = start({{{"sleep", 60000}}});
    QStringList calls;
    int childAfter = 3;
    int passingChildAt = -1;
    int checks = 0;
    int typedAt = 0;
    ChatCommandRunner::Services s;
    s.timing.pollInterval = 5ms;
    s.timing.settle = 10ms;
    s.timing.polls = 20;
    s.console = [&](ClaudeChat&) {
        auto console = std::make_unique<FakeConsole>();
        console->calls = &calls;
        console->checksUntilChild = childAfter;
        console->passingChildAt = passingChildAt;
        console->checks = &checks;
        console->typedAt = &typedAt;
        console->list = {{"mine", chat->sessionID().key(), chat.get()}};
        return console;
    };
    ChatCommandRunner::install(s);

    draft.setPanel(ChatPanel::terminal("/config"));
    ASSERT_TRUE(draft.handle(ChatKey::enter(), *chat));
    EXPECT_EQ(calls, QStringList{"toggle mine"});
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls.last(), "type mine /config");

    // A command of the login files runs and ends before the agent starts:
    // the keys wait for the agent, which has to stay the settling time.
    calls.clear();
    checks = 0;
    childAfter = 6;
    passingChildAt = 2;
    s.timing.settle = 50ms;
    ChatCommandRunner::install(s);
    ChatCommandRunner::runInTerminal(*chat, QStringLiteral("/config"));
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls.last(), "type mine /config");
    EXPECT_GT(typedAt, 7) << "typed on the passing command's showing, or as the agent showed";

    calls.clear();
    checks = 0;
    childAfter = -1;
    passingChildAt = -1;
    s.timing.settle = 10ms;
    ChatCommandRunner::install(s);
    ChatCommandRunner::runInTerminal(*chat, QStringLiteral("/login"));
    ASSERT_TRUE(test::waitFor([&] { return checks == 20; }, 20000));
    (void)test::waitFor([] { return false; }, 200);
    EXPECT_EQ(checks, 20);
    EXPECT_EQ(calls, QStringList{"toggle mine"});
    chat->stop();
}

} // namespace
} // namespace kestro
