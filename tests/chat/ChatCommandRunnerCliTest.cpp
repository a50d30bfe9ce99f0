// The slash commands the application answers itself, against the pinned
// agent CLI run offline against the mock Messages API with a temporary
// home. Skipped when the CLI is not installed there.
#include "ChatCliFixture.h"

#include "chat/ChatCommandRunner.h"
#include "chat/ChatDraft.h"
#include "platform/Paths.h"

using namespace std::chrono_literals;

namespace kestro {
namespace {

class RunnerCli : public ChatCliFixture {
protected:
    void SetUp() override {
        ChatCliFixture::SetUp();
        ChatCommandRunner::Services s;
        s.ingestUsage = [](const QJsonObject&, const QDateTime&) {};
        s.projectsFolder = [] { return Paths::home() + QStringLiteral("/.claude/projects"); };
        s.timing.controlTimeout = 60s;
        ChatCommandRunner::install(s);
    }
    void TearDown() override {
        ChatCommandRunner::install({});
        ChatCliFixture::TearDown();
    }

    void run(const QString& line, ClaudeChat& chat) {
        draft.setText(line);
        draft.send(chat);
    }
    // Waits until the card `T` shows, filled or failed.
    template <typename T, typename Filled>
    const T* filled(Filled isFilled) {
        test::waitFor([&] {
            return draft.panel() && (draft.panel()->is<ChatPanel::Failed>() ||
                                     (draft.panel()->is<T>() && isFilled(*draft.panel()->as<T>())));
        },
                      90000);
        if (draft.panel() && draft.panel()->is<ChatPanel::Failed>())
            ADD_FAILURE() << draft.panel()->as<ChatPanel::Failed>()->message.toStdString();
        return draft.panel() && draft.panel()->is<T>() ? draft.panel()->as<T>() : nullptr;
    }

    ChatDraft draft;
};

TEST_F(RunnerCli, ReportsFillTheirCardsWithTheAgentsAnswers) {
    serve({});
    auto chat = makeChat();
    chat->launchIfNeeded(false);

    run(QStringLiteral("/context"), *chat);
    const auto* context = filled<ChatPanel::Context>([](const ChatPanel::Context& c) { return c.report.has_value(); });
    ASSERT_TRUE(context);
    EXPECT_GT(context->report->window, 0);
    EXPECT_FALSE(context->report->categories.isEmpty());

    run(QStringLiteral("/mcp"), *chat);
    EXPECT_TRUE(filled<ChatPanel::MCP>([](const ChatPanel::MCP& m) { return m.servers.has_value(); }));

    run(QStringLiteral("/cost"), *chat);
    const auto* cost = filled<ChatPanel::Cost>([](const ChatPanel::Cost& c) { return c.text.has_value(); });
    ASSERT_TRUE(cost);
    EXPECT_FALSE(cost->text->trimmed().isEmpty());

    run(QStringLiteral("/status"), *chat);
    const auto* status = filled<ChatPanel::Status>([](const ChatPanel::Status& s) { return s.report.has_value(); });
    ASSERT_TRUE(status);
    QStringList titles;
    for (const ChatStatusReport::Section& section : status->report->sections) {
        titles.append(section.title);
        EXPECT_FALSE(section.rows.isEmpty()) << section.title.toStdString();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Session"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Environment"))) << titles.join(", ").toStdString();
    chat->stop();
}

TEST_F(RunnerCli, ModelAndPermissionsReachTheAgentAndTheChatFollows) {
    serve({});
    auto chat = makeChat();
    chat->launchIfNeeded(false);
    ASSERT_TRUE(test::waitFor([&] { return chat->state().is<ClaudeChat::State::Idle>() || idleOrFailed(*chat); }, 90000));

    run(QStringLiteral("/model opus"), *chat);
    EXPECT_FALSE(draft.panel());
    EXPECT_EQ(chat->chosenModel(), QStringLiteral("opus"));
    run(QStringLiteral("/permissions plan"), *chat);
    EXPECT_FALSE(draft.panel());
    ASSERT_TRUE(test::waitFor([&] { return chat->transcript().status.permissionMode == QStringLiteral("plan"); }, 90000))
        << chat->transcript().status.permissionMode.value_or("none").toStdString();
    // The settings the agent reports afterwards leave both as chosen, and
    // neither request failed the chat.
    const Expected<QByteArray> settings = request(*chat, QStringLiteral("get_settings"), {});
    ASSERT_TRUE(settings.ok()) << settings.error().toStdString();
    EXPECT_TRUE(settings.value().contains("opus")) << settings.value().toStdString();
    EXPECT_EQ(chat->chosenModel(), QStringLiteral("opus"));
    EXPECT_EQ(chat->transcript().status.permissionMode, QStringLiteral("plan"));
    EXPECT_FALSE(chat->state().is<ClaudeChat::State::Failed>());
    chat->stop();
}

// The pinned CLI offers remote control only against the real service: with
// the mock's address it refuses, and the chat says why.
TEST_F(RunnerCli, RemoteControlRefusedAwayFromTheServiceFailsWithItsReason) {
    serve({});
    auto chat = makeChat();
    chat->launchIfNeeded(false);
    run(QStringLiteral("/rc"), *chat);
    EXPECT_TRUE(draft.panel() && draft.panel()->is<ChatPanel::RemoteControl>());
    ASSERT_TRUE(test::waitFor(
        [&] { return std::holds_alternative<ChatRemoteControl::Failed>(chat->remoteControl().phase); }, 90000));
    const QString reason = std::get<ChatRemoteControl::Failed>(chat->remoteControl().phase).message;
    EXPECT_TRUE(reason.contains(QStringLiteral("api.anthropic.com"))) << reason.toStdString();
    EXPECT_FALSE(chat->remoteControl().isAvailable);
    chat->stop();
}

TEST_F(RunnerCli, ResumeListsTheConversationsTheAgentWroteInTheHome) {
    serve({reply({text("First answer.")})});
    auto earlier = makeChat();
    earlier->send(QStringLiteral("Remember the first question."));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*earlier); }, 90000));
    ASSERT_EQ(earlier->state(), ClaudeChat::State::idle()) << texts(*earlier).toStdString();
    const QString earlierID = earlier->sessionID().key();
    earlier->stop();

    auto chat = makeChat();
    run(QStringLiteral("/resume"), *chat);
    const auto* resume = filled<ChatPanel::Resume>([](const ChatPanel::Resume& r) { return r.sessions.has_value(); });
    ASSERT_TRUE(resume);
    ASSERT_EQ(resume->sessions->size(), 1);
    EXPECT_EQ(resume->sessions->first().id, earlierID);
    EXPECT_TRUE(resume->sessions->first().title.contains(QStringLiteral("Remember the first question")))
        << resume->sessions->first().title.toStdString();
    chat->stop();
}

} // namespace
} // namespace kestro
