// The card above the composer: titles, which cards are the same, and the
// rows of the list cards.
#include "chat/ChatPanel.h"
#include "chat/PermissionModes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// A report with content, so that a usage card that has its answer can be set beside one still
// waiting for it.
const ChatUsageReport someUsage{{}, {{"Chat", 3}}, 1.5, "Claude Max"};

TEST(ChatPanel, TitlesAndSameCards) {
    // A terminal card takes its command as its title and a failed card the title it is handed, so
    // "Usage" rightly appears twice here.
    const QList<std::pair<ChatPanel, const char*>> titles = {
        {ChatPanel::usage(), "Usage"},
        {ChatPanel::context(), "Context"},
        {ChatPanel::mcp(), "MCP Servers"},
        {ChatPanel::status(), "Status"},
        {ChatPanel::cost(), "Cost"},
        {ChatPanel::resume(), "Resume a Conversation"},
        {ChatPanel::terminal("/config"), "/config"},
        {ChatPanel::failed("Usage", "Claude didn't answer."), "Usage"},
        {ChatPanel::models(), "Model"},
        {ChatPanel::effort(), "Effort"},
        {ChatPanel::permissions(), "Permission Mode"},
        {ChatPanel::help(), "Commands"},
        {ChatPanel::remoteControl(), "Remote Control"},
    };
    for (const auto& [panel, title] : titles)
        EXPECT_EQ(panel.title(), QString::fromUtf8(title));

    // An absent b means there is no other card to compare with, and then no card counts as the
    // same.
    struct Case {
        ChatPanel a;
        std::optional<ChatPanel> b;
        bool same;
    };
    // Sameness ignores how far a card has come: usage still loading, loaded or failed is one card.
    // A failed card is matched by its title, "Usage", while two terminal cards must also run the
    // same command.
    const Case cases[] = {
        {ChatPanel::usage(), ChatPanel::usage(someUsage), true},
        {ChatPanel::usage(), ChatPanel::context(), false},
        {ChatPanel::usage(), std::nullopt, false},
        {ChatPanel::usage(), ChatPanel::failed("Usage", "Claude stopped."), true},
        {ChatPanel::terminal("/config"), ChatPanel::terminal("/config"), true},
        {ChatPanel::terminal("/config"), ChatPanel::terminal("/doctor"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isSameCard(c.b), c.same) << c.a.title().toStdString();

    // Equality looks at the payload: loading is not loaded.
    EXPECT_NE(ChatPanel::usage(), ChatPanel::usage(someUsage));
    EXPECT_EQ(ChatPanel::resume(QList<ChatPastSession>{}), ChatPanel::resume(QList<ChatPastSession>{}));
    // An empty list is an answer, that there are no earlier conversations, and so differs from a
    // card whose list has not come yet.
    EXPECT_NE(ChatPanel::resume(), ChatPanel::resume(QList<ChatPastSession>{}));
}

QStringList names(const QList<ChatPanelRow>& rows) {
    QStringList list;
    for (const ChatPanelRow& row : rows)
        list.append(row.name);
    return list;
}

TEST(ChatPanel, ListsOfTheListCards) {
    // "default" and "opus" name the same model, but only "opus" offers "turbo", so the rows and
    // the selection below show which of the two was picked. "haiku" has no effort levels at all.
    const QList<ChatModelOption> models = {
        {"default", "claude-opus-4-1", "Default", "Recommended", {"low", "high"}},
        {"opus", "claude-opus-4-1", "Opus", std::nullopt, {"low", "high", "turbo"}},
        {"haiku", "claude-haiku-4-5", "Haiku", "Fast", {}},
    };
    ChatSessionInfo status;
    // The options carry no "[1m]", yet "opus" must still be found as the model in effect, so the
    // suffix may not take part in the match.
    status.model = "claude-opus-4-1[1m]";
    status.effort = "turbo";
    status.permissionMode = "plan";

    // Cards that list nothing, and earlier conversations still loading.
    for (const ChatPanel& panel : {ChatPanel::help(), ChatPanel::remoteControl(), ChatPanel::usage(someUsage),
                                   ChatPanel::context(), ChatPanel::mcp(), ChatPanel::status(), ChatPanel::cost("x"),
                                   ChatPanel::terminal("/config"), ChatPanel::failed("Usage", "x"), ChatPanel::resume()})
        EXPECT_EQ(panel.list(models, status, std::nullopt), std::nullopt) << panel.title().toStdString();

    const QDateTime date = QDateTime::fromSecsSinceEpoch(1000);
    // Loaded but empty gives a list without rows, not the nullopt of a card still loading.
    EXPECT_EQ(ChatPanel::resume(QList<ChatPastSession>{}).list(models, status, std::nullopt), ChatPanel::List{});
    EXPECT_EQ(ChatPanel::resume(QList<ChatPastSession>{{"id-1", "Title", date}}).list(models, status, std::nullopt),
              (ChatPanel::List{{{"id-1", "Title", std::nullopt, date}}, std::nullopt}));

    // The model in effect is the specific option, not "default".
    const auto modelList = ChatPanel::models().list(models, status, std::nullopt);
    ASSERT_TRUE(modelList);
    EXPECT_EQ(modelList->rows[0], (ChatPanelRow{"default", "Default", "Recommended", std::nullopt}));
    EXPECT_EQ(names(modelList->rows), (QStringList{"Default", "Opus", "Haiku"}));
    EXPECT_EQ(modelList->selected, QStringLiteral("opus"));
    // The third argument is the model chosen, and it wins over the one in the status.
    EXPECT_EQ(ChatPanel::models().list(models, status, QStringLiteral("haiku"))->selected, QStringLiteral("haiku"));
    EXPECT_EQ(ChatPanel::models().list({}, status, std::nullopt), ChatPanel::List{});

    // Effort levels come from the model in effect; an unknown level has a
    // name and no detail.
    const auto effort = ChatPanel::effort().list(models, status, std::nullopt);
    ASSERT_TRUE(effort);
    // Index 2 exists only in the levels of "opus": "default" stops at "high". The name is the
    // level's own with a capital.
    EXPECT_EQ(effort->rows[2], (ChatPanelRow{"turbo", "Turbo", std::nullopt, std::nullopt}));
    EXPECT_EQ(effort->selected, QStringLiteral("turbo"));
    EXPECT_EQ(ChatPanel::defaultHighlight(effort->rows, effort->selected), 2);

    // A model without levels, or none in effect: the five default levels.
    for (const std::optional<QString>& chosen : {std::optional<QString>("haiku"), std::optional<QString>()}) {
        // The first pass chooses "haiku", whose levels are empty; the second has neither models
        // nor a choice. Both fall back to the same rows, where "medium" is at index 1.
        ChatSessionInfo unknown;
        unknown.effort = "medium";
        const auto defaults = ChatPanel::effort().list(chosen ? models : QList<ChatModelOption>{}, unknown, chosen);
        ASSERT_TRUE(defaults);
        EXPECT_EQ(names(defaults->rows), (QStringList{"Low", "Medium", "High", "Extra High", "Max"}));
        EXPECT_EQ(defaults->rows[3].detail, QStringLiteral("Extra thorough, for hard problems"));
        EXPECT_EQ(defaults->rows[4].detail, QStringLiteral("Everything it has"));
        EXPECT_EQ(ChatPanel::defaultHighlight(defaults->rows, defaults->selected), 1);
    }

    const auto modes = ChatPanel::permissions().list(models, status, std::nullopt);
    ASSERT_TRUE(modes);
    EXPECT_EQ(names(modes->rows), (QStringList{"Ask", "Accept Edits", "Plan", "Bypass"}));
    EXPECT_EQ(modes->rows[1], (ChatPanelRow{"acceptEdits", "Accept Edits", "Edit files freely, ask before commands",
                                            std::nullopt}));
    EXPECT_EQ(modes->selected, QStringLiteral("plan"));
    EXPECT_EQ(ChatPanel::defaultHighlight(modes->rows, modes->selected), 2);
    EXPECT_EQ(PermissionModes::all()[3].mode, QStringLiteral("bypassPermissions"));
}

TEST(ChatPanel, DefaultHighlight) {
    // Two rows share the id "b": the first match wins, index 1 and not 2.
    const QList<ChatPanelRow> rows = {{"a", "A", {}, {}}, {"b", "B", {}, {}}, {"b", "B again", {}, {}}};
    EXPECT_EQ(ChatPanel::defaultHighlight(rows, QStringLiteral("b")), 1);
    // Rows are matched by id with case respected. "B" is only a name here, so nothing matches and
    // the first row is highlighted.
    EXPECT_EQ(ChatPanel::defaultHighlight(rows, QStringLiteral("B")), 0);
    EXPECT_EQ(ChatPanel::defaultHighlight(rows, std::nullopt), 0);
    // Without rows the result is still 0, so a caller must check for an empty list before using it
    // as an index.
    EXPECT_EQ(ChatPanel::defaultHighlight({}, QStringLiteral("a")), 0);
}

} // namespace
} // namespace kestro
