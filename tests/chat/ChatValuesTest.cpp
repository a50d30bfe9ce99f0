/*
 * Feeds tables of input and small JSON payloads to the chat engine's value types and compares the
 * results with exact expected values. The command tests share one model: twelve native commands
 * come first, then commands the agent reported, then terminal commands, and index 12 is therefore
 * where merged rows begin. Payloads go through ChatCapabilities or ChatCommands to become a
 * catalog, and the palette and routing tests then search a catalog by name, alias or description.
 * Two tests read the same recorded agent answer from a fixture through a shared helper. Apart from
 * that file the tests keep no common state, so their order does not matter.
 */
#include "chat/engine/ChatAttachment.h"
#include "chat/engine/ChatCapabilities.h"
#include "chat/engine/ChatCommands.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatRemoteControl.h"
#include "chat/engine/ChatSessionInfo.h"
#include "chat/engine/ClaudeChatState.h"

#include "ChatDecodeSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace kestro;

TEST(ChatValues, ContextFraction) {
    struct Case {
        std::optional<qint64> tokens, window;
        std::optional<QString> model;
        std::optional<double> fraction;
    };
    // With no window given, 50,000 tokens make 0.25, so the assumed window is 200,000; a model
    // name ending in "[1m]" raises it to 1,000,000 and gives 0.05. An explicit window beats both.
    // The suffix is case-sensitive, so "[1M]" falls back to 200,000.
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
    // The result is capped above but not below: 300,000 of 200,000 yields 1.0, while -20,000
    // yields -0.1. A window of 0 counts as given and yields 1.0 instead of falling back. Without a
    // token count there is no fraction, even when the window is known.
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
    // Both blocks carry the same id and text, so only their kind can make them differ.
    EXPECT_NE(ChatBlock::text("a", "x"), ChatBlock::thinking("a", "x"));
    ChatMessage m{"m", ChatMessage::Role::assistant, {}, QDateTime::currentDateTimeUtc(), false};
    // Copying keeps the timestamp identical, which leaves the streaming flag as the only
    // difference.
    ChatMessage streaming = m;
    streaming.isStreaming = true;
    EXPECT_NE(m, streaming);
    const QUrl url = QUrl::fromLocalFile("/a");
    // Two attachments built from one URL are still unequal, so code must not use equality to find
    // out whether a file is already attached.
    EXPECT_NE(ChatAttachment::file(url), ChatAttachment::file(url));
    EXPECT_NE(ClaudeChatState::failed("a"), ClaudeChatState::failed("b"));
    EXPECT_EQ(ClaudeChatState::idle(), ClaudeChatState::idle());
    EXPECT_EQ((ChatImage{std::nullopt, std::nullopt, "image/png"}), (ChatImage{std::nullopt, std::nullopt, "image/png"}));
    // An optional holding an empty byte array is not the same as an absent one, and equality has
    // to keep them apart.
    EXPECT_NE((ChatImage{QByteArray(), std::nullopt, {}}), (ChatImage{}));
}

TEST(ChatStatusServices, Catalog) {
    const QList<ChatCommand>& fallback = ChatCommands::fallback();
    ASSERT_EQ(fallback.size(), 31);
    EXPECT_EQ(fallback[7].name, QStringLiteral("rc"));
    EXPECT_EQ(fallback[12].name, QStringLiteral("config"));
    EXPECT_TRUE(std::holds_alternative<ChatCommand::Terminal>(fallback[12].action));

    // The first six names must not add rows, and neither must the three records whose name is
    // missing, empty or not a string. The second "deploy" loses to the first, while "config" names
    // a command the fallback table already has.
    const test::Json records(R"json({"commands":[
        {"name":"model"},{"name":"mode"},{"name":"new"},{"name":"remote-control"},{"name":"quit"},{"name":"heapdump"},
        {},{"name":""},{"name":7},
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
    // "compact" is reported after "deploy" but lands before it; it is the one record marked
    // builtin. The others keep their reported order.
    EXPECT_EQ(names.mid(12, 4), (QStringList{"compact", "deploy", "acme:lint", "config"}));
    EXPECT_EQ(names.count("config"), 1);
    // Only "compact", "deploy" and "acme:lint" are new. The reported "config" takes the place of
    // the table's row, so 31 + 3 and not 31 + 4.
    EXPECT_EQ(names.size(), 31 + 3);
    const ChatCommand& deploy = catalog[13];
    // The leading "(acme)" moves into the plugin field, the trailing "(project)" is dropped and
    // the HTML entities are decoded.
    EXPECT_EQ(deploy.description, QStringLiteral("Deploy <env>"));
    EXPECT_EQ(deploy.plugin, QStringLiteral("acme"));
    EXPECT_EQ(deploy.argumentHint, QStringLiteral("<env>"));
    // "new" is removed because it already leads to the native "clear"; keeping it would make one
    // typed word mean two commands.
    EXPECT_EQ(deploy.aliases, QStringList{"ship"});
    // Here the plugin comes from the part of the name before the colon, as the description has no
    // prefix.
    EXPECT_EQ(catalog[14].plugin, QStringLiteral("acme"));
    EXPECT_EQ(catalog[15].description, QStringLiteral("Settings"));
}

TEST(ChatStatusServices, CapabilitiesAndModels) {
    // Several values have the wrong JSON type on purpose: a number as model value and as
    // subscription type, and the string "true" where a boolean belongs.
    const test::Json payload(R"({
        "models":[{"value":"sonnet"},{"value":3},{"value":"opus","resolvedModel":"claude-opus-4-1","displayName":"Opus","description":"Best","supportedEffortLevels":["low","high"]}],
        "account":{"subscriptionType":5},"remote_control_available":"true","remote_control_auto_enable":true})");
    const ChatCapabilities c = ChatCapabilities::from(*payload);
    // A payload without a command list gives the fallback table, not an empty catalog.
    EXPECT_EQ(c.commands, ChatCommands::fallback());
    ASSERT_EQ(c.models.size(), 2);
    // With only a value reported, the resolved model repeats that value and the display name is
    // the value with a capital first letter.
    EXPECT_EQ(c.models[0], (ChatModelOption{"sonnet", "sonnet", "Sonnet", std::nullopt, {}}));
    EXPECT_EQ(c.models[1], (ChatModelOption{"opus", "claude-opus-4-1", "Opus", "Best", {"low", "high"}}));
    EXPECT_FALSE(c.plan);
    // The string "true" is not converted, so the flag stays false; the real boolean below is
    // taken.
    EXPECT_FALSE(c.remoteControlAvailable);
    EXPECT_TRUE(c.remoteControlAutoEnable);
}

TEST(ChatStatusServices, RemoteControlStates) {
    using RC = ChatRemoteControl;
    const QUrl link("https://example.com/s");
    struct Case {
        const char* state;
        std::optional<QString> detail;
        RC::Phase phase;
        bool keepsLink;
    };
    // A failure without detail gets a default message, but an empty detail is kept as it is. Only
    // the three states that end in Off drop the link.
    const Case cases[] = {
        {"ready", std::nullopt, RC::On{false}, true},
        {"disconnected", std::nullopt, RC::On{false}, true},
        {"connected", std::nullopt, RC::On{true}, true},
        {"connecting", std::nullopt, RC::Starting{}, true},
        {"reconnecting", std::nullopt, RC::Starting{}, true},
        {"failed", QString("Lost the relay"), RC::Failed{"Lost the relay"}, true},
        {"failed", QString(""), RC::Failed{""}, true},
        {"failed", std::nullopt, RC::Failed{"Remote Control stopped"}, true},
        {"off", std::nullopt, RC::Off{}, false},
        {"disabled", std::nullopt, RC::Off{}, false},
        {"closed", std::nullopt, RC::Off{}, false},
        // Unknown states, letter case included, change nothing.
        {"Connected", std::nullopt, RC::Starting{}, true},
        {"", std::nullopt, RC::Starting{}, true},
    };
    for (const Case& c : cases) {
        // Each case begins from the same Starting value with a link and the last flag set, so the
        // comparison also shows that apply leaves that flag alone.
        RC rc{RC::Starting{}, link, true};
        rc.apply(QString::fromUtf8(c.state), c.detail);
        EXPECT_EQ(rc, (RC{c.phase, c.keepsLink ? std::optional<QUrl>(link) : std::nullopt, true})) << c.state;
    }
    // On again after off, though no link is known.
    RC off;
    off.apply("connected", std::nullopt);
    EXPECT_EQ(off, (RC{RC::On{true}, std::nullopt, false}));
    EXPECT_NE((RC{RC::On{true}, {}, false}), (RC{RC::On{false}, {}, false}));
    EXPECT_NE((RC{RC::Off{}, link, false}), (RC{RC::Off{}, QUrl("https://example.com/t"), false}));
}

TEST(ChatStatusServices, ModelInEffect) {
    const QList<ChatModelOption> options = {
        {"default", "claude-x-1", "Default", {}, {}},
        {"x", "claude-x-1", "X", {}, {}},
        {"only-default", "claude-y-1", "Y", {}, {}},
        {"default", "claude-z-1", "Default Z", {}, {}},
        {"sonnet", "claude-sonnet-4-5", "Sonnet", {}, {}},
    };
    struct Case {
        const char* what;
        std::optional<QString> reported, chosen;
        std::optional<QString> value;
    };
    // A choice found in the options wins even if the reported model is another one. Otherwise the
    // reported name is matched against values and resolved models, and then without its "[1m]"
    // suffix. For "claude-x-1" two rows match, and "x" is preferred to "default" although it comes
    // later.
    const Case cases[] = {
        {"the specific option before default", "claude-x-1", std::nullopt, "x"},
        {"default when it is the only one", "claude-z-1", std::nullopt, "default"},
        {"by value", "only-default", std::nullopt, "only-default"},
        {"through the base identifier", "claude-sonnet-4-5[1m]", std::nullopt, "sonnet"},
        {"the choice wins", "claude-x-1", "sonnet", "sonnet"},
        {"a choice no option has", "claude-x-1", "opus", "x"},
        {"nothing to go by", std::nullopt, "opus", std::nullopt},
        {"nothing matches", "claude-w-9", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ChatModelOption> current = ChatModelOption::current(c.reported, c.chosen, options);
        EXPECT_EQ(current ? std::optional<QString>(current->value) : std::nullopt, c.value) << c.what;
    }
    // The first default of two that match.
    EXPECT_EQ(ChatModelOption::current(QString("claude-z-1"), {}, options)->displayName, QStringLiteral("Default Z"));
    EXPECT_EQ(ChatModelOption::current(QString("claude-x-1"), {}, {}), std::nullopt);
}

namespace {

QStringList namesOf(const QList<ChatCommand>& commands) {
    QStringList names;
    for (const ChatCommand& c : commands)
        names.append(c.name);
    return names;
}

// The payload of the recorded initialize answer of the pinned agent CLI.
QByteArray recordedInitializeAnswer() {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/reports.stream.jsonl"));
    // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line that is not a JSON object, such as the empty piece after a final newline, parses
        // to an empty object and fails the id test below, so it is skipped.
        const QJsonObject response = QJsonDocument::fromJson(line).object().value("response").toObject();
        if (response.value("request_id").toString().startsWith("initialize-"))
            return QJsonDocument(response.value("response").toObject()).toJson(QJsonDocument::Compact);
    }
    ADD_FAILURE() << "no initialize answer recorded";
    // The failure is already recorded; an empty object still gives callers valid JSON to parse.
    return "{}";
}

} // namespace

TEST(ChatStatusServices, CapabilitiesOfThePinnedAgent) {
    const QByteArray payload = recordedInitializeAnswer();
    const test::Json parsed(payload.toStdString());
    // Read at once and read lazily from the JSON, the same catalog.
    const ChatCapabilities eager = ChatCapabilities::from(*parsed);
    const ChatCapabilities lazy = ChatCapabilities::from(*parsed, payload);
    EXPECT_EQ(eager.commands.rows(), lazy.commands.rows());
    const QList<ChatCommand>& catalog = lazy.commands.rows();

    // The natives, the agent's prompt commands in its order, then the
    // terminal commands: those it reported, in its order, then the table's.
    const QStringList names = namesOf(catalog);
    EXPECT_EQ(names.mid(0, 12), namesOf(ChatCommands::natives()));
    EXPECT_EQ(names.mid(12, 3), (QStringList{"compact", "goal", "code-review"}));
    const qsizetype terminal = names.indexOf("doctor");
    // indexOf returns -1 when "doctor" is absent, so this stops the test before the position is
    // used as the boundary below.
    ASSERT_GT(terminal, 12);
    EXPECT_EQ(names.mid(terminal, 6), (QStringList{"doctor", "color", "config", "focus", "reload-plugins", "login"}));
    EXPECT_EQ(names.last(), QStringLiteral("feedback"));
    // Past the natives, a row must be a terminal command exactly when it stands at or after the
    // boundary, so neither group may leak into the other.
    for (qsizetype i = 12; i < catalog.size(); ++i) {
        const bool isTerminal = std::holds_alternative<ChatCommand::Terminal>(catalog[i].action);
        EXPECT_EQ(isTerminal, i >= terminal) << names[i].toStdString();
    }
    for (const char* name : {"heapdump", "__remote-workflow", "workflow-launch-exec"})
        EXPECT_FALSE(names.contains(QLatin1String(name))) << name;
    EXPECT_EQ(names.count("clear"), 1);
    // removeDuplicates changes the list and returns how many entries it removed, hence the
    // temporary copy.
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0);

    ASSERT_FALSE(lazy.models.isEmpty());
    EXPECT_EQ(lazy.models[0].value, QStringLiteral("default"));
    EXPECT_EQ(lazy.models[0].effortLevels, (QStringList{"low", "medium", "high", "xhigh", "max"}));
    EXPECT_EQ(lazy.version, QStringLiteral("2.1.346"));
    EXPECT_EQ(lazy.permissionMode, QStringLiteral("default"));
    EXPECT_EQ(lazy.plan, std::nullopt);
    EXPECT_FALSE(lazy.remoteControlAvailable);
}

TEST(ChatStatusServices, ListEntriesOfAnotherTypeAreLeftOut) {
    const std::string text =
        R"({"commands":["deploy",{"name":"deploy"},7],"models":[{"value":"opus"},"sonnet",{"value":"haiku"}]})";
    const test::Json payload(text);
    // Runs the same checks on both ways of reading, with and without the raw bytes, since each
    // must skip list entries that are not objects.
    for (const ChatCapabilities& c :
         {ChatCapabilities::from(*payload), ChatCapabilities::from(*payload, QByteArray::fromStdString(text))}) {
        EXPECT_EQ(namesOf(c.commands.rows()).mid(12, 1), QStringList{"deploy"});
        ASSERT_EQ(c.models.size(), 2);
        EXPECT_EQ(c.models[1].value, QStringLiteral("haiku"));
    }
}

TEST(ChatStatusServices, NeedsArguments) {
    // A hint that opens with a bracket, or that says "(optional)" in either letter case, needs
    // nothing. In "name [more]" the part before the bracket is still required.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"[file]", false}, {"<path> (optional)", false}, {"<path> (Optional)", false},
        {"<path>", true}, {"name [more]", true},
    };
    for (const auto& [hint, needs] : cases) {
        ChatCommand command;
        command.argumentHint = QString::fromUtf8(hint);
        EXPECT_EQ(command.needsArguments(), needs) << hint;
    }
}

TEST(ChatStatusServices, PaletteQuery) {
    struct Case {
        QString text;
        qsizetype cursor;
        std::optional<QString> query;
    };
    // A query exists only when the slash is the first character and the cursor sits right at the
    // end of the command word. So "/model opus" gives "model" at 6 and nothing at 8. An empty
    // query, as for "/" at 1, is different from none. Positions count UTF-16 units, so the
    // accented letter takes one.
    const Case cases[] = {
        {"/", 1, ""},
        {"/mo", 3, "mo"},
        {"/model", 3, std::nullopt},
        {"/model opus", 6, "model"},
        {u"/model\u3000opus"_qs, 6, "model"},
        {"/model opus", 8, std::nullopt},
        {"/model opus", 11, std::nullopt},
        {"/", 0, std::nullopt},
        {"/", 2, std::nullopt},
        {"", 0, std::nullopt},
        {"model", 3, std::nullopt},
        {" /model", 4, std::nullopt},
        {u"/caf\u00e9"_qs, 5, u"caf\u00e9"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatCommands::paletteQuery(c.text, c.cursor), c.query) << c.text.toStdString() << " @" << c.cursor;
}

TEST(ChatStatusServices, PaletteRanking) {
    const QList<ChatCommand>& fallback = ChatCommands::fallback();
    // "add-dir" describes itself with "re" but a short query never reads descriptions.
    const QStringList re = namesOf(ChatCommands::matches("RE", fallback, 60));
    // Letter case is ignored, and names starting with the query rank ahead of other matches.
    EXPECT_EQ(re, (QStringList{"resume", "rewind", "reload-plugins", "release-notes", "clear", "rc"}));
    EXPECT_FALSE(re.contains("add-dir"));
    EXPECT_EQ(namesOf(ChatCommands::matches("reset", fallback, 60)).first(), QStringLiteral("clear"));
    EXPECT_EQ(namesOf(ChatCommands::matches("setup", fallback, 60)), QStringList{"terminal-setup"});
    // None of these names contains "conv", so a four-letter query does reach text beyond the name.
    EXPECT_EQ(namesOf(ChatCommands::matches("Conv", fallback, 60)), (QStringList{"model", "clear", "resume", "cost", "rewind", "export"}));
    // The limit cuts the ranked list, leaving its first two entries.
    EXPECT_EQ(namesOf(ChatCommands::matches("re", fallback, 2)), (QStringList{"resume", "rewind"}));
    EXPECT_TRUE(ChatCommands::matches("zzz", fallback, 60).isEmpty());

    const test::Json payload(recordedInitializeAnswer().toStdString());
    const QList<ChatCommand> catalog = ChatCapabilities::from(*payload).commands.rows();
    // More than 60 rows are needed for the limit below to cut anything.
    ASSERT_GT(catalog.size(), 60);
    // An empty query keeps catalog order instead of ranking; a negative limit gives no rows.
    EXPECT_EQ(ChatCommands::matches("", catalog, 60), catalog.mid(0, 60));
    EXPECT_TRUE(ChatCommands::matches("", catalog, -1).isEmpty());
}

TEST(ChatStatusServices, Routing) {
    const QList<ChatCommand>& catalog = ChatCommands::fallback();
    struct Case {
        QString line;
        std::optional<QString> command;
        QString arguments;
    };
    // Names and aliases both route to the command's main name, in any letter case. A no-break
    // space separates arguments like an ordinary one, and whitespace around them is trimmed. The
    // slash must be followed directly by a known word, so "/ clear" finds nothing.
    const Case cases[] = {
        {"/CLEAR now", "clear", "now"},
        {"/new", "clear", ""},
        {"/mode  plan \n", "permissions", "plan"},
        {u"/model\u00a0opus"_qs, "model", "opus"},
        {"/config", "config", ""},
        {"/exit", std::nullopt, ""},
        {"/heapdump", std::nullopt, ""},
        {"/", std::nullopt, ""},
        {"/ clear", std::nullopt, ""},
        {"clear", std::nullopt, ""},
        {"/unknown x", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<ChatCommands::Route> route = ChatCommands::route(c.line, catalog);
        EXPECT_EQ(route ? std::optional<QString>(route->command.name) : std::nullopt, c.command) << c.line.toStdString();
        if (route) {
            EXPECT_EQ(route->arguments, c.arguments) << c.line.toStdString();
        }
    }
    // Aliases are compared as stored.
    ChatCommand upper;
    upper.name = "deploy";
    upper.aliases = {"Ship"};
    EXPECT_FALSE(ChatCommands::route("/ship", {upper}));
    // Even the exact spelling fails, because the typed word is lowercased before the comparison.
    // An alias stored with a capital can therefore not be reached.
    EXPECT_FALSE(ChatCommands::route("/Ship", {upper}));
}
