// The chat session against the pinned agent CLI, run offline against the
// mock Messages API of tests/chat/recorder on 127.0.0.1 with a temporary
// home. Skipped when the CLI is not installed there (scripts/run-tests
// installs it with npm).
#include "chat/engine/ClaudeChat.h"

#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace kestro {
namespace {

const QString recorder = QStringLiteral(KESTRO_FIXTURES_DIR "/../chat/recorder");

class ChatCliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        cli = recorder + QStringLiteral("/node_modules/.bin/claude");
        node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (!QFile::exists(cli) || node.isEmpty())
            GTEST_SKIP() << "the pinned agent CLI is not installed (npm ci in tests/chat/recorder)";
    }
    void TearDown() override {
        if (mock.state() != QProcess::NotRunning) {
            mock.closeWriteChannel();
            if (!mock.waitForFinished(10000))
                mock.kill();
        }
    }

    // Starts the mock API with the replies the conversation gets, in order.
    void serve(const QJsonArray& replies) {
        const QString file = home.write(QStringLiteral("replies.json"), QJsonDocument(replies).toJson());
        mock.start(node, {recorder + QStringLiteral("/serve-mock.mjs"), file});
        ASSERT_TRUE(mock.waitForStarted(30000));
        ASSERT_TRUE(test::waitFor([&] { return mock.canReadLine(); }, 30000));
        port = mock.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }

    std::unique_ptr<ClaudeChat> makeChat() {
        ClaudeChat::Services s = ClaudeChat::Services::live();
        s.baseCommand = [this] { return ShellQuote::quoted(cli); };
        s.mcpConfigFlags = [] { return QStringList(); };
        const auto environment = s.environment;
        s.environment = [this, environment](const QString& pane, const QString& project, const QString& shell) {
            QMap<QString, QString> variables = environment(pane, project, shell);
            variables.insert(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(port));
            variables.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-offline-test"));
            variables.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_TELEMETRY"), QStringLiteral("1"));
            variables.insert(QStringLiteral("DISABLE_ERROR_REPORTING"), QStringLiteral("1"));
            return variables;
        };
        return std::make_unique<ClaudeChat>(QUrl::fromLocalFile(home.path()), std::nullopt, s);
    }

    static QJsonObject text(const QString& t) { return {{"type", "text"}, {"text", t}}; }
    static QJsonObject reply(const QJsonArray& blocks) { return {{"blocks", blocks}}; }

    // Every text of the conversation: message texts and tool results.
    static QString texts(const ClaudeChat& chat) {
        QString all;
        for (const ChatMessage& message : chat.transcript().messages)
            for (const ChatBlock& block : message.blocks) {
                if (const auto* t = block.as<ChatBlock::Text>())
                    all += t->text + QLatin1Char('\n');
                if (const ChatToolCall* call = block.toolCall())
                    all += call->resultText.value_or(QString()) + QLatin1Char('\n');
            }
        return all;
    }

    // Sends a control request and waits for its outcome.
    static Expected<QByteArray> request(ClaudeChat& chat, const QString& subtype, const QVariantMap& fields) {
        std::optional<Expected<QByteArray>> outcome;
        auto send = [&]() -> QCoro::Task<> { outcome = co_await chat.control(subtype, fields); };
        send();
        test::waitFor([&] { return outcome.has_value(); }, 60000);
        return outcome.value_or(Expected<QByteArray>::failure(QStringLiteral("no outcome")));
    }

    static bool idleOrFailed(const ClaudeChat& chat) {
        return chat.state().is<ClaudeChat::State::Idle>() || chat.state().is<ClaudeChat::State::Failed>();
    }

    test::TempHome home;
    QString cli, node;
    QProcess mock;
    int port = 0;
};

TEST_F(ChatCliFixture, AStreamedTurnEndsIdleWithItsText) {
    serve({reply({text("Hello, Kestro! Nice to meet you.")})});
    auto chat = makeChat();
    chat->send(QStringLiteral("Say hello."));
    ASSERT_TRUE(test::waitFor([&] { return chat->state() == ClaudeChat::State::working(); }, 60000));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    EXPECT_TRUE(texts(*chat).contains(QStringLiteral("Hello, Kestro! Nice to meet you.")))
        << texts(*chat).toStdString();
    chat->stop();
}

TEST_F(ChatCliFixture, ABashCallAsksAndRunsOnlyWhenAllowed) {
    for (const bool allow : {true, false}) {
        const QString made = home.file(allow ? QStringLiteral("allowed.txt") : QStringLiteral("denied.txt"));
        const QJsonObject call{{"type", "tool_use"},
                               {"id", allow ? "toolu_kestro_a" : "toolu_kestro_d"},
                               {"name", "Bash"},
                               {"input", QJsonObject{{"command", QStringLiteral("touch ") + made},
                                                     {"description", "Make a file"}}}};
        if (mock.state() != QProcess::NotRunning) {
            mock.closeWriteChannel();
            mock.waitForFinished(10000);
        }
        serve({reply({text("Making it."), call}), reply({text("Done.")})});
        auto chat = makeChat();
        chat->send(QStringLiteral("Make a file."));
        ASSERT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value() || idleOrFailed(*chat); }, 90000));
        ASSERT_TRUE(chat->pendingPermission().has_value()) << texts(*chat).toStdString();
        EXPECT_EQ(chat->pendingPermission()->tool, QStringLiteral("Bash"));
        EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
        chat->respond(*chat->pendingPermission(), allow);
        ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
        EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
        EXPECT_EQ(QFile::exists(made), allow);
        if (!allow) {
            EXPECT_TRUE(texts(*chat).contains(QStringLiteral("The user declined this tool use.")))
                << texts(*chat).toStdString();
        }
        chat->stop();
    }
}

TEST_F(ChatCliFixture, AQuestionWaitsForTheAnswerThatReachesTheAgent) {
    const QJsonObject item{{"question", "Which greeting should I use?"},
                           {"header", "Greeting"},
                           {"multiSelect", false},
                           {"options", QJsonArray{QJsonObject{{"label", "Hello"}, {"description", "Plain"}},
                                                  QJsonObject{{"label", "Howdy"}, {"description", "Friendly"}}}}};
    const QJsonObject ask{{"type", "tool_use"},
                          {"id", "toolu_kestro_ask"},
                          {"name", "AskUserQuestion"},
                          {"input", QJsonObject{{"questions", QJsonArray{item}}}}};
    serve({reply({ask}), reply({text("Howdy!")})});
    auto chat = makeChat();
    chat->send(QStringLiteral("Greet me, but ask first how."));
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingQuestion().has_value() || idleOrFailed(*chat); }, 90000));
    ASSERT_TRUE(chat->pendingQuestion().has_value()) << texts(*chat).toStdString();
    EXPECT_EQ(chat->state(), ClaudeChat::State::waiting());
    chat->answer(*chat->pendingQuestion(), {{QStringLiteral("Which greeting should I use?"), QStringLiteral("Howdy")}});
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    // The tool's result, as the agent saw it, carries the answer; the reply
    // that follows is the other "Howdy".
    EXPECT_GE(texts(*chat).count(QStringLiteral("Howdy")), 2) << texts(*chat).toStdString();
    chat->stop();
}

TEST_F(ChatCliFixture, ModelAndPermissionModeRoundTrip) {
    serve({});
    auto chat = makeChat();
    QVariantMap model{{QStringLiteral("model"), QStringLiteral("claude-sonnet-4-5-20250929")}};
    const Expected<QByteArray> switched = request(*chat, QStringLiteral("set_model"), model);
    EXPECT_TRUE(switched.ok()) << switched.error().toStdString();
    QVariantMap mode{{QStringLiteral("mode"), QStringLiteral("plan")}};
    const Expected<QByteArray> moded = request(*chat, QStringLiteral("set_permission_mode"), mode);
    EXPECT_TRUE(moded.ok()) << moded.error().toStdString();
    chat->setPermissionMode(QStringLiteral("acceptEdits"));
    test::waitFor([&] { return chat->transcript().messages.size() > 0; }, 3000);
    EXPECT_EQ(chat->transcript().status.permissionMode, QStringLiteral("acceptEdits"));
    EXPECT_TRUE(chat->transcript().messages.isEmpty()) << texts(*chat).toStdString();
    chat->stop();
}

TEST_F(ChatCliFixture, AnInterruptEndsTheTurnWithoutFailing) {
    const QJsonObject call{{"type", "tool_use"},
                           {"id", "toolu_kestro_i"},
                           {"name", "Bash"},
                           {"input", QJsonObject{{"command", QStringLiteral("touch ") + home.file("never.txt")},
                                                 {"description", "Make a file"}}}};
    serve({reply({text("Making it."), call}), reply({text("Stopped.")})});
    auto chat = makeChat();
    chat->send(QStringLiteral("Make a file."));
    ASSERT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value() || idleOrFailed(*chat); }, 90000));
    ASSERT_TRUE(chat->pendingPermission().has_value());
    chat->interrupt();
    EXPECT_FALSE(chat->pendingPermission().has_value());
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    EXPECT_FALSE(QFile::exists(home.file("never.txt")));
    EXPECT_TRUE(chat->isRunning());
    chat->stop();
}

} // namespace
} // namespace kestro
