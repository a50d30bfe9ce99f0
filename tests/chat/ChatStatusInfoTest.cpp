// A chat's status at a glance, from the chat and the usage meter.
#include "chat/ChatStatusInfo.h"

#include "attention/ClaudeUsage.h"
#include "chat/engine/ClaudeChat.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(ChatStatusInfo, FromTheSessionAndTheMeter) {
    const QUrl pane = QUrl::fromLocalFile("/work/pane");
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
    const auto build = [&](const ChatSessionInfo& s, const std::optional<UsageLimit>& window = std::nullopt) {
        return ChatStatusInfo::from(pane, s, {}, ClaudeChatState::idle(), {}, std::nullopt, window);
    };

    ChatSessionInfo s;
    ChatStatusInfo info = build(s);
    EXPECT_EQ(info.folder, pane);
    EXPECT_EQ(info.modelName, std::nullopt);
    EXPECT_EQ(info.contextWindow, std::nullopt);
    EXPECT_EQ(info.sessionUsed, std::nullopt);
    EXPECT_EQ(info.sessionResetsAt, std::nullopt);

    // Without a model the window stays unknown while the share is known.
    s.contextTokens = 50'000;
    s.cwd = "/work/elsewhere";
    info = build(s);
    EXPECT_EQ(info.contextWindow, std::nullopt);
    EXPECT_EQ(info.contextFraction, 0.25);
    EXPECT_EQ(info.folder, QUrl::fromLocalFile("/work/elsewhere"));

    s.model = "claude-sonnet-4-5[1m]";
    info = build(s, UsageLimit{"Session", 0.3, std::nullopt, std::nullopt});
    EXPECT_EQ(info.modelName, QStringLiteral("Sonnet 4.5"));
    EXPECT_EQ(info.contextWindow, 1'000'000);
    EXPECT_EQ(info.sessionUsed, 0.3);
    EXPECT_EQ(info.sessionResetsAt, std::nullopt);

    s.model = "claude-sonnet-4-5";
    s.modelName = "Opus 4.1";
    info = build(s, UsageLimit{"Session", 0.5, reset, std::nullopt});
    EXPECT_EQ(info.modelName, QStringLiteral("Opus 4.1"));
    EXPECT_EQ(info.contextWindow, 200'000);
    EXPECT_EQ(info.sessionResetsAt, reset);
    s.contextWindow = 64'000;
    EXPECT_EQ(build(s).contextWindow, 64'000);

    // Values that differ only in a failure's text differ.
    EXPECT_NE(ChatStatusInfo::from(pane, s, {}, ClaudeChatState::failed("a"), {}, {}, {}),
              ChatStatusInfo::from(pane, s, {}, ClaudeChatState::failed("b"), {}, {}, {}));
}

TEST(ChatStatusInfo, BuiltFromAChatAndAMeter) {
    ClaudeChat::Services services;
    services.baseCommand = [] { return QStringLiteral("claude"); };
    services.effort = [](const QString&, const QUrl&) { return std::optional<QString>("high"); };
    ClaudeChat chat(QUrl::fromLocalFile("/work/project"), std::nullopt, services);

    UsageReader::Snapshot snapshot;
    snapshot.plan = "Claude Max";
    snapshot.session = UsageLimit{"Session", 0.42, QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC), {}};
    ClaudeUsage::Services meterServices;
    meterServices.now = [] { return QDateTime::currentDateTimeUtc(); };
    meterServices.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
    meterServices.read = [&snapshot](const QDateTime&, const QList<UsageReader::Reading>&) { return snapshot; };
    meterServices.demoActive = [] { return false; };
    ClaudeUsage usage(meterServices);
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return usage.session().has_value(); }, 30000));

    const ChatStatusInfo info(chat, usage);
    EXPECT_EQ(info.folder, QUrl::fromLocalFile("/work/project"));
    EXPECT_EQ(info.effort, QStringLiteral("high"));
    EXPECT_EQ(info.plan, QStringLiteral("Claude Max"));
    EXPECT_EQ(info.sessionUsed, 0.42);
    EXPECT_EQ(info.state, ClaudeChatState::idle());
    EXPECT_EQ(info, ChatStatusInfo(chat, usage));

    snapshot.plan = "Claude Pro";
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return usage.plan() == u"Claude Pro"; }, 30000));
    EXPECT_NE(info, ChatStatusInfo(chat, usage));
}

TEST(ChatStatusInfo, Tokens) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},          {999, "999"},         {1'000, "1k"},         {1'999, "1k"},
        {84'320, "84k"},   {999'999, "999k"},    {1'000'000, "1M"},     {1'234'567, "1.2M"},
        {1'500'000, "1.5M"}, {1'960'000, "2.0M"}, {12'000'000, "12M"},  {-5, "-5"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(ChatStatusInfo::tokens(count), QString::fromUtf8(text)) << count;
}

TEST(ChatStatusInfo, DisplayNameOfAModel) {
    const std::pair<QString, QString> cases[] = {
        {"claude-opus-4-1-20250805", "Opus 4.1"},
        {"Claude-Haiku-4-5", "Haiku 4.5"},
        {"opus", "Opus"},
        // The bracketed suffix is cut before the parts are read.
        {"claude-sonnet-4-5[1m]", "Sonnet 4.5"},
        {"claude-3-5-haiku", "3 5"},
        {"claude", "claude"},
        {"", ""},
        {"-opus", "-opus"},
        {"opus--4", "Opus .4"},
        {"claude-opus-4-preview", "Opus 4"},
        // Numeric is Unicode's numeric property, also for the date stamp.
        {u"opus-\u0664-\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668"_qs, u"Opus \u0664"_qs},
        {u"opus-\u2163"_qs, u"Opus \u2173"_qs},
    };
    for (const auto& [model, name] : cases)
        EXPECT_EQ(ChatStatusInfo::displayName(model), name) << model.toStdString();
}

} // namespace
} // namespace kestro
