// The chat session against the pinned agent CLI, run offline against the
// mock Messages API of tests/chat/recorder on 127.0.0.1 with a temporary
// home. Skipped when the CLI is not installed there (scripts/run-tests
// installs it with npm).
#include "ChatCliFixture.h"

namespace kestro {
namespace {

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
