#include "chat/engine/ChatAttachment.h"
#include "chat/engine/ChatCapabilities.h"
#include "chat/engine/ChatCommands.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatRemoteControl.h"
#include "chat/engine/ChatSessionInfo.h"
#include "chat/engine/ClaudeChatState.h"

#include "ChatDecodeSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace kestro;

TEST(ChatValues, ContextFraction) {
    struct Case {
        std::optional<qint64> tokens, window;
        std::optional<QString> model;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {50'000, {}, {}, 0.25},
        {50'000, {}, "claude-sonnet-4-5[1m]", 0.05},
        {50'000, 100'000, "claude-sonnet-4-5[1m]", 0.5},
        {300'000, {}, {}, 1.0},
        {5, 0, {}, 1.0},
        {50'000, {}, "claude-sonnet-4-5[1M]", 0.25},
        {{}, 100'000, {}, {}},
        {-20'000, {}, {}, -0.1},
    };
    for (const Case& c : cases) {
        ChatSessionInfo info;
        info.contextTokens = c.tokens;
        info.contextWindow = c.window;
        info.model = c.model;
        EXPECT_EQ(info.contextFraction(), c.fraction);
    }
}

TEST(ChatValues, Equality) {
    ChatToolCall call{"t", "Bash"};
    ChatToolCall renamed = call;
    renamed.id = "u";
    EXPECT_EQ(ChatBlock::tool(renamed).id(), QStringLiteral("u"));
    EXPECT_NE(ChatBlock::text("a", "x"), ChatBlock::thinking("a", "x"));
    ChatMessage m{"m", ChatMessage::Role::assistant, {}, QDateTime::currentDateTimeUtc(), false};
    ChatMessage streaming = m;
    streaming.isStreaming = true;
    EXPECT_NE(m, streaming);
    const QUrl url = QUrl::fromLocalFile("/a");
    EXPECT_NE(ChatAttachment::file(url), ChatAttachment::file(url));
    EXPECT_NE(ClaudeChatState::failed("a"), ClaudeChatState::failed("b"));
    EXPECT_EQ(ClaudeChatState::idle(), ClaudeChatState::idle());
    EXPECT_EQ((ChatImage{std::nullopt, std::nullopt, "image/png"}), (ChatImage{std::nullopt, std::nullopt, "image/png"}));
    EXPECT_NE((ChatImage{QByteArray(), std::nullopt, {}}), (ChatImage{}));
}

TEST(ChatStatusServices, Catalog) {
    const QList<ChatCommand>& fallback = ChatCommands::fallback();
    ASSERT_EQ(fallback.size(), 31);
    EXPECT_EQ(fallback[7].name, QStringLiteral("rc"));
    EXPECT_EQ(fallback[12].name, QStringLiteral("config"));
    EXPECT_TRUE(std::holds_alternative<ChatCommand::Terminal>(fallback[12].action));

    const test::Json records(R"json({"commands":[
        {"name":"model"},{"name":"mode"},{"name":"quit"},{},{"name":""},
        {"name":"deploy","description":"(acme) Deploy &lt;env&gt; (project)","argumentHint":" <env> ","aliases":["ship","new"]},
        {"name":"deploy","description":"second"},
        {"name":"compact","builtin":true},
        {"name":"acme:lint","description":"Lint"},
        {"name":"config","description":" Settings (user)"}]})json");
    QList<ChatCommands::Record> list;
    const QList<ChatJson::Object> objects = ChatJson::objects(*records, "commands").value_or(QList<ChatJson::Object>());
    for (const ChatJson::Object& o : objects)
        list.append(ChatCommands::record(o));
    const QList<ChatCommand> catalog = ChatCommands::catalog(list, {});
    QStringList names;
    for (const ChatCommand& c : catalog)
        names.append(c.name);
    EXPECT_EQ(names.mid(12, 4), (QStringList{"compact", "deploy", "acme:lint", "config"}));
    EXPECT_EQ(names.count("config"), 1);
    EXPECT_EQ(names.size(), 31 + 3);
    const ChatCommand& deploy = catalog[13];
    EXPECT_EQ(deploy.description, QStringLiteral("Deploy <env>"));
    EXPECT_EQ(deploy.plugin, QStringLiteral("acme"));
    EXPECT_EQ(deploy.argumentHint, QStringLiteral("<env>"));
    EXPECT_EQ(deploy.aliases, QStringList{"ship"});
    EXPECT_EQ(catalog[14].plugin, QStringLiteral("acme"));
    EXPECT_EQ(catalog[15].description, QStringLiteral("Settings"));
}

TEST(ChatStatusServices, CapabilitiesAndModels) {
    const test::Json payload(R"({
        "models":[{"value":"sonnet"},{"value":3},{"value":"opus","resolvedModel":"claude-opus-4-1","displayName":"Opus","description":"Best","supportedEffortLevels":["low","high"]}],
        "account":{"subscriptionType":5},"remote_control_available":"true","remote_control_auto_enable":true})");
    const ChatCapabilities c = ChatCapabilities::from(*payload);
    EXPECT_EQ(c.commands, ChatCommands::fallback());
    ASSERT_EQ(c.models.size(), 2);
    EXPECT_EQ(c.models[0], (ChatModelOption{"sonnet", "sonnet", "Sonnet", std::nullopt, {}}));
    EXPECT_EQ(c.models[1], (ChatModelOption{"opus", "claude-opus-4-1", "Opus", "Best", {"low", "high"}}));
    EXPECT_FALSE(c.plan);
    EXPECT_FALSE(c.remoteControlAvailable);
    EXPECT_TRUE(c.remoteControlAutoEnable);
}

TEST(ChatStatusServices, RemoteControlStates) {
    ChatRemoteControl rc;
    rc.sessionURL = QUrl("https://example.com/s");
    rc.apply("connected", std::nullopt);
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::On{true}));
    rc.apply("Connected", std::nullopt);
    rc.apply("ready", std::nullopt);
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::On{false}));
    rc.apply("reconnecting", std::nullopt);
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::Starting{}));
    rc.apply("failed", QString(""));
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::Failed{""}));
    rc.apply("failed", std::nullopt);
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::Failed{"Remote Control stopped"}));
    EXPECT_TRUE(rc.sessionURL);
    rc.apply("closed", std::nullopt);
    EXPECT_EQ(rc.phase, ChatRemoteControl::Phase(ChatRemoteControl::Off{}));
    EXPECT_FALSE(rc.sessionURL);
    EXPECT_FALSE(rc.isAvailable);
}
