#include "AppHarness.h"

#include <QFile>

using namespace kestro;

namespace {

class CardsApp : public AppHarness {
protected:
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
        return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
    }
    static QJsonObject option(const QString& label, const QString& description) {
        return {{"label", label}, {"description", description}};
    }
    QString requests() {
        QFile file(requestLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Types a line into the chat's composer and sends it.
    void say(const QString& line) {
        clickOn("text", "Message Claude");
        type(line);
        key("Return");
    }
};

} // namespace

// In a chat pane on the pinned CLI: the agent's question (a single-select
// and a multi-select item) shows as the card above the composer, is
// focused by a click on its question and answered with keys, and the
// agent gets the answers; a Bash request shows its command, "Allow" runs
// it, and the next one is declined with "2" from the focused card.
TEST_F(CardsApp, QuestionAndPermissionsInAChatPane) {
    const QString project = makeProject();
    const QJsonObject branch{{"question", "Which branch?"},
                             {"header", "Branch"},
                             {"multiSelect", false},
                             {"options", QJsonArray{option("main", "Ships next"), option("dev", "Nightly builds")}}};
    const QJsonObject checks{{"question", "Which checks?"},
                             {"header", "Checks"},
                             {"multiSelect", true},
                             {"options", QJsonArray{option("Unit tests", "Fast"), option("Lint", "Style")}}};
    serve({
        reply({toolUse("toolu_cards_ask", "AskUserQuestion", {{"questions", QJsonArray{branch, checks}}})}),
        reply({bash("toolu_cards_b1", "touch made-by-bash")}),
        reply({bash("toolu_cards_b2", "touch refused-by-user")}),
        reply({text("All set.")}),
    });
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    say(QStringLiteral("Set it up."));

    ASSERT_TRUE(waitForControl("label", "Which branch?", 120000)) << tree().toStdString();
    EXPECT_TRUE(find("*", "Claude is asking: Which branch?")) << tree().toStdString();
    screenshot(QStringLiteral("cards-app-question.png"));
    clickOn("label", "Which branch?");
    key("2");
    ASSERT_TRUE(waitForControl("label", "Which checks?", 30000)) << tree().toStdString();
    key("1");
    key("2");
    screenshot(QStringLiteral("cards-app-question-multi.png"));
    // Down to Other, then to Submit, and Return.
    key("Down");
    key("Down");
    key("Return");
    ASSERT_TRUE(test::waitFor([&] { return requests().contains("Unit tests, Lint"); }, 120000))
        << requests().right(3000).toStdString();
    EXPECT_TRUE(requests().contains("dev"));

    ASSERT_TRUE(waitForControl("label", "Claude wants to use Bash", 120000)) << tree().toStdString();
    EXPECT_TRUE(test::waitFor([&] { return controlText("text", "Command").contains("touch made-by-bash"); }, 30000))
        << tree().toStdString();
    screenshot(QStringLiteral("cards-app-permission.png"));
    clickOn("push button", "Allow");
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(project + "/made-by-bash"); }, 120000));

    ASSERT_TRUE(test::waitFor([&] { return controlText("text", "Command").contains("refused-by-user"); }, 120000))
        << tree().toStdString();
    clickOn("label", "Claude wants to use Bash");
    // A key in the request's first half second is not taken.
    passPermissionGuard();
    key("2");
    ASSERT_TRUE(test::waitFor([&] { return requests().contains("The user declined this tool use."); }, 120000))
        << requests().right(3000).toStdString();
    EXPECT_FALSE(QFile::exists(project + "/refused-by-user"));
    EXPECT_TRUE(waitForControl("*", "~All set.", 120000)) << tree().toStdString();
}

// The native commands typed into the composer open their cards above it,
// filled with the agent's answers, and Escape closes each; "/model" lists
// the models with the one in effect marked, and "/rc" shows the agent's
// refusal with "Turn On".
TEST_F(CardsApp, NativeCommandsOpenTheirCards) {
    const QString project = makeProject();
    serve({reply({text("Hello.")})});
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    say(QStringLiteral("Hi"));
    ASSERT_TRUE(waitForControl("*", "~Hello.", 120000)) << tree().toStdString();

    // Each command, what its loaded card shows, and the screenshot's name.
    const struct {
        const char* line;
        const char* role;
        const char* shown;
        const char* picture;
    } commands[] = {
        {"/context", "label", "~ of ", "cards-app-context.png"},
        {"/mcp", "push button", "Manage in Terminal…", "cards-app-mcp.png"},
        {"/cost", "label", "~Estimated cost", "cards-app-cost.png"},
        {"/status", "label", "~Version", "cards-app-status.png"},
        {"/model", "*", "~Sonnet", "cards-app-model.png"},
        {"/rc", "push button", "Turn On", "cards-app-rc.png"},
    };
    for (const auto& c : commands) {
        say(QString::fromUtf8(c.line));
        EXPECT_TRUE(waitForControl(c.role, QString::fromUtf8(c.shown), 60000)) << c.line << "\n" << tree().toStdString();
        screenshot(QString::fromUtf8(c.picture));
        // The composer keeps the keyboard: Escape closes the card.
        key("Escape");
        EXPECT_TRUE(test::waitFor([&] { return !find(c.role, QString::fromUtf8(c.shown)); }, 30000)) << c.line;
    }
}

// In a chat pane 360 pixels high, the agent's question of four options
// (the most the agent's tool takes)
// stays inside the pane at 100 % and at 150 %: its rows scroll under the
// wheel, the options are radio buttons, and the strip at 150 % shows its
// state whole. The last option, scrolled to, answers the agent.
TEST_F(CardsApp, AQuestionFitsAShortPaneAtEveryZoom) {
    const QString project = makeProject();
    QJsonArray options;
    for (int i = 1; i <= 4; ++i)
        options.append(option(QStringLiteral("Option %1").arg(i), QStringLiteral("What the way numbered %1 does").arg(i)));
    const QJsonObject way{{"question", "Which way should the migration go?"},
                          {"header", "Plan"},
                          {"multiSelect", false},
                          {"options", options}};
    serve({reply({toolUse("toolu_short_ask", "AskUserQuestion", {{"questions", QJsonArray{way}}})}),
           reply({text("Going that way.")})});
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    say(QStringLiteral("Plan the migration."));
    ASSERT_TRUE(waitForControl("label", "Which way should the migration go?", 120000)) << tree().toStdString();

    // The window as short as leaves the chat 360 pixels.
    std::optional<QRect> chat = rectOf("*", "Chat");
    ASSERT_TRUE(chat) << tree().toStdString();
    const test::ProcessResult geometry = run("xdotool", {"getwindowgeometry", "--shell", window});
    const int windowHeight = QString::fromUtf8(geometry.out).section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0).toInt();
    ASSERT_GT(windowHeight, 0) << geometry.out.constData();
    run("xdotool", {"windowsize", window, "1400", QString::number(windowHeight - (chat->height() - 360))});
    ASSERT_TRUE(test::waitFor([&] { return (chat = rectOf("*", "Chat")) && std::abs(chat->height() - 360) <= 2; }, 30000))
        << (chat ? chat->height() : -1);

    // Inside the pane: the card's last row and the strip's state, whole.
    const auto inside = [&](const QString& role, const QString& name) {
        const std::optional<QRect> at = rectOf(role, name);
        return at && chat->contains(*at);
    };
    for (const int zoom : {100, 150}) {
        SCOPED_TRACE(zoom);
        if (zoom == 150) {
            // 1.1, 1.2, 1.35, 1.5, with the chat holding the keyboard.
            // The shown question, not the folded line hidden beside it.
            std::optional<QRect> question;
            ASSERT_TRUE(test::waitFor([&] {
                return (question = rectOf("label", "Which way should the migration go?")).has_value();
            }, 60000)) << tree().toStdString();
            click(question->center());
            for (int step = 0; step < 4; ++step)
                key("ctrl+equal");
        }
        EXPECT_TRUE(test::waitFor([&] { return inside("label", "Which way should the migration go?"); }, 30000))
            << tree().toStdString();
        EXPECT_TRUE(inside("label", "Waiting for you")) << tree().toStdString();
        EXPECT_TRUE(inside("text", "Message Claude"));
        EXPECT_TRUE(find("radio button", "Option 1")) << "one of several is a radio button";
        screenshot(QStringLiteral("cards-app-question-360-%1.png").arg(zoom));
    }
    // The last option lies below what shows until the wheel scrolls there.
    // Its middle, where a click goes, in the part of the rows that shows.
    const auto shown = [&](const QString& name) {
        const std::optional<QRect> rows = rectOf("*", "Options");
        const std::optional<QRect> at = rectOf("radio button", name);
        return rows && at && rows->contains(at->center()) && chat->contains(*rows);
    };
    EXPECT_FALSE(shown("Option 4"));
    const std::optional<QPoint> rows = find("*", "Options");
    ASSERT_TRUE(rows);
    run("xdotool", {"mousemove", "--sync", QString::number(rows->x()), QString::number(rows->y())});
    for (int turn = 0; turn < 12 && !shown("Option 4"); ++turn)
        run("xdotool", {"click", "5"});
    ASSERT_TRUE(shown("Option 4")) << tree().toStdString();
    screenshot(QStringLiteral("cards-app-question-360-150-scrolled.png"));
    clickOn("radio button", "Option 4");
    ASSERT_TRUE(test::waitFor([&] { return requests().contains("Option 4"); }, 120000))
        << requests().right(3000).toStdString();
    EXPECT_TRUE(waitForControl("*", "~Going that way.", 120000)) << tree().toStdString();
    key("ctrl+0");
}
