// A whole conversation in a chat pane of the running application, as a
// person has it: prompts typed into the composer and sent with Return, the
// agent's requests answered from the keyboard, controls clicked where the
// accessibility tree puts them; the pinned CLI talks to the mock, which
// answers each turn in order.
#include "AppHarness.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>

using namespace kestro;

namespace {

QString markdownFixture() {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/markdown-reply.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A story long enough to stream for three minutes at the mock's slow pace:
// a loaded machine may take more than one to get through the steps that
// watch it stream (the turn is ended with Escape before the story is).
QString longStory() {
    QStringList paragraphs;
    for (int i = 1; i <= 40; ++i)
        paragraphs << QStringLiteral("Chapter %1. The small program read another line of the log, weighed it, "
                                     "and wrote a careful note about what it had found there.")
                          .arg(i);
    return paragraphs.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nThe end of the story.");
}

class ConversationApp : public AppHarness {
protected:
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
        return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
    }
    static QJsonObject thinking(const QString& t) { return {{"type", "thinking"}, {"thinking", t}}; }

    QString requests() { return QString::fromUtf8(test::readAll(requestLog)); }
    QString requestSummary() {
        QString all;
        for (const QByteArray& line : test::readAll(requestLog).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QStringList tools;
            for (const QJsonValue& t : o.value("tools").toArray())
                tools << t.toObject().value("name").toString();
            all += QString::number(o.value("messageCount").toInt()) + " " + tools.join(',') + " " +
                   QString::fromUtf8(QJsonDocument(o.value("newMessages").toArray()).toJson(QJsonDocument::Compact)).left(300) + "\n";
        }
        return all;
    }

    // Clicks the control once it is there (a loaded machine may be slow to
    // show it, or to answer for its tree).
    // Whether the chat waits for the next prompt: the composer's button
    // sends rather than stops.
    bool isReady() { return find("push button", "Send").has_value(); }
    // Types a line into the composer and sends it with Return, once the
    // last turn is over.
    void say(const QString& line) {
        ASSERT_TRUE(test::waitFor([&] { return isReady(); }, 120000)) << tree().toStdString();
        enter(line);
    }
    void enter(const QString& line) {
        clickOn("text", "Message Claude");
        type(line);
        key("Return");
    }
    // Answers the shown permission request with a key: a key in the
    // request's first half second is not taken, so the person lets that
    // time pass first.
    void answerPermission(const QString& tool, const QString& digit) {
        ASSERT_TRUE(waitForControl("label", "Claude wants to use " + tool, 120000)) << tree().toStdString();
        passPermissionGuard();
        key(digit);
        ASSERT_TRUE(test::waitFor([&] { return !find("label", "Claude wants to use " + tool); }, 60000))
            << tree().toStdString();
    }

    // Every control of the tree with its name and place ("role [name]
    // WxH+X+Y"), for checks of where things are.
    struct Placed {
        QString name;
        QRect rect;
    };
    QList<Placed> placed() {
        static const QRegularExpression line(QStringLiteral("\\[(.*?)\\] (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)( |$)"));
        QList<Placed> all;
        for (const QString& row : tree().split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(row);
            if (m.hasMatch())
                all.append({m.captured(1), QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                                                 m.captured(3).toInt())});
        }
        return all;
    }
    // Where the first shown control named `name` is (a hidden one stays in
    // the tree, without a size).
    std::optional<QRect> rectOf(const QString& name) {
        for (const Placed& p : placed())
            if (p.name == name && !p.rect.isEmpty())
                return p.rect;
        return std::nullopt;
    }
    bool shows(const QString& name) { return rectOf(name).has_value(); }
    // rectOf once the control shows: one reading of the tree can come back
    // short on a loaded machine.
    std::optional<QRect> shownRectOf(const QString& name) {
        std::optional<QRect> rect;
        test::waitFor([&] { return (rect = rectOf(name)).has_value(); }, 30000);
        return rect;
    }
    // The named controls wholly inside `area`, by name (names met once).
    QHash<QString, QRect> inside(const QRect& area) {
        QHash<QString, QRect> shown;
        QSet<QString> twice;
        for (const Placed& p : placed()) {
            if (p.name.isEmpty() || !area.contains(p.rect) || p.rect.isEmpty())
                continue;
            if (shown.contains(p.name))
                twice.insert(p.name);
            shown.insert(p.name, p.rect);
        }
        for (const QString& name : twice)
            shown.remove(name);
        return shown;
    }
    int named(const QString& name) { return int(tree().count(QLatin1Char('[') + name + QLatin1Char(']'))); }

    void shot(const QString& name) { screenshot(QStringLiteral("conversation-") + name + QStringLiteral(".png")); }
};

} // namespace

// One conversation through every kind of turn, then the chat's own commands
// and the terminal area's zoom.
TEST_F(ConversationApp, EveryKindOfTurn) {
    const QString project = makeProject();
    const QString p = project + QLatin1Char('/');
    home.write("project/notes.txt", "Kestro notes\nhello world\n");
    const QJsonObject question{{"question", "Which greeting should I use?"},
                               {"header", "Greeting"},
                               {"multiSelect", false},
                               {"options", QJsonArray{QJsonObject{{"label", "Hello"}, {"description", "Plain"}},
                                                      QJsonObject{{"label", "Howdy"}, {"description", "Friendly"}}}}};
    QJsonObject story = slowReply({text(longStory())});
    story.insert("delayMs", 300);
    story.insert("pieces", 600);
    serve(
        {
            reply({text(markdownFixture())}),
            reply({thinking("Six sevens: 7, 14, 21, 28, 35, 42."), text("6 × 7 = **42**.")}),
            reply({text("Running it now."), bash("toolu_conv_bash", "touch ran-by-bash && echo kestro-was-here")}),
            reply({text("It printed the word.")}),
            reply({toolUse("toolu_conv_read", "Read", {{"file_path", p + "notes.txt"}})}),
            reply({toolUse("toolu_conv_edit", "Edit",
                           {{"file_path", p + "notes.txt"}, {"old_string", "hello world"}, {"new_string", "hello Kestro"}})}),
            reply({text("notes.txt now says hello Kestro.")}),
            reply({toolUse("toolu_conv_write", "Write",
                           {{"file_path", p + "todo.txt"}, {"content", "first task\nsecond task\n"}})}),
            reply({text("todo.txt is written.")}),
            reply({toolUse("toolu_conv_ask", "AskUserQuestion", {{"questions", QJsonArray{question}}})}),
            reply({text("Howdy, partner!")}),
            reply({text("Starting a subagent."),
                   toolUse("toolu_conv_agent", "Agent",
                           {{"description", "Check the build"},
                            {"prompt", "Run echo in the working folder and report."},
                            {"subagent_type", "general-purpose"},
                            {"run_in_background", false}})}),
            reply({text("The subagent checked the build.")}),
            story,
            QJsonObject{{"error", QJsonObject{{"status", 400},
                                              {"type", "invalid_request_error"},
                                              {"message", "The mock refused this request."},
                                              // The agent asks again after a refusal: the same answer.
                                              {"sticky", true}}}},
        },
        {},
        {
            reply({bash("toolu_conv_subbash", "touch made-by-the-subagent")}),
            reply({text("The build is fine.")}),
        });
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();

    // A markdown reply: headings, lists, a code card, a table.
    say(QStringLiteral("Review the parser."));
    ASSERT_TRUE(waitForControl("*", "Review of the parser", 120000)) << tree().toStdString();
    EXPECT_TRUE(waitForControl("push button", "Copy")) << tree().toStdString();
    EXPECT_TRUE(find("*", "src/parser.py")) << tree().toStdString();
    shot("markdown");

    // Thinking, then the answer.
    say(QStringLiteral("What is 6 times 7?"));
    ASSERT_TRUE(waitForControl("*", "~= 42", 120000)) << tree().toStdString();
    EXPECT_TRUE(find("push button", "Thought for a moment")) << tree().toStdString();
    shot("thinking");

    // A command the agent asks about: "1" allows it, and its card tells
    // what ran and, opened, what it printed.
    say(QStringLiteral("Print a word."));
    answerPermission(QStringLiteral("Bash"), QStringLiteral("1"));
    ASSERT_TRUE(waitForControl("*", "~It printed the word.", 120000)) << tree().toStdString();
    EXPECT_TRUE(QFile::exists(p + "ran-by-bash"));
    const QString ran = QStringLiteral("Ran touch ran-by-bash && echo kestro-was-here");
    ASSERT_TRUE(waitForControl("push button", ran)) << tree().toStdString();
    clickOn("push button", ran);
    EXPECT_TRUE(waitForControl("*", "Result", 30000)) << tree().toStdString();
    EXPECT_TRUE(test::waitFor([&] { return controlText("*", "Result").contains("kestro-was-here"); }, 30000))
        << tree().toStdString();
    shot("bash");
    clickOn("push button", ran);

    // An edit, allowed: the card names the file and counts the lines; opened,
    // the diff; the file's link opens it in the editor.
    say(QStringLiteral("Change world to Kestro in notes.txt."));
    answerPermission(QStringLiteral("Edit"), QStringLiteral("1"));
    ASSERT_TRUE(waitForControl("*", "~now says hello Kestro", 120000)) << tree().toStdString();
    EXPECT_TRUE(test::readAll(p + "notes.txt").contains("hello Kestro"));
    ASSERT_TRUE(waitForControl("push button", "Edited notes.txt")) << tree().toStdString();
    EXPECT_TRUE(find("*", "+1")) << tree().toStdString();
    EXPECT_TRUE(find("*", QStringLiteral("\u22121"))) << tree().toStdString();
    clickOn("push button", "Edited notes.txt");
    EXPECT_TRUE(test::waitFor([&] { return controlText("*", "Diff").contains("hello Kestro"); }, 30000))
        << tree().toStdString();
    shot("edit");
    clickOn("push button", "Edited notes.txt");
    const int tabsBefore = named(QStringLiteral("notes.txt"));
    clickOn("push button", "notes.txt");
    EXPECT_TRUE(test::waitFor([&] { return named(QStringLiteral("notes.txt")) > tabsBefore; }, 30000))
        << tree().toStdString();
    shot("edit-opened");
    // The tab closes again, and the chat has the room it had.
    clickOn("push button", "Close notes.txt");
    EXPECT_TRUE(test::waitFor([&] { return !find("push button", "Close notes.txt"); }, 30000)) << tree().toStdString();

    // A new file, written once allowed: its card and the new lines.
    say(QStringLiteral("Write a todo list."));
    answerPermission(QStringLiteral("Write"), QStringLiteral("1"));
    ASSERT_TRUE(waitForControl("*", "~todo.txt is written.", 120000)) << tree().toStdString();
    EXPECT_TRUE(test::readAll(p + "todo.txt").startsWith("first task"));
    ASSERT_TRUE(waitForControl("push button", "Wrote todo.txt")) << tree().toStdString();
    clickOn("push button", "Wrote todo.txt");
    EXPECT_TRUE(test::waitFor([&] { return controlText("*", "Diff").contains("second task"); }, 30000))
        << tree().toStdString();
    shot("write");
    clickOn("push button", "Wrote todo.txt");

    // The agent's question, answered with a digit from the composer; the
    // agent carries on with the answer.
    say(QStringLiteral("Greet me, but ask first how."));
    ASSERT_TRUE(waitForControl("label", "Which greeting should I use?", 120000)) << tree().toStdString();
    shot("question");
    key("2");
    ASSERT_TRUE(waitForControl("*", "~Howdy, partner!", 120000)) << tree().toStdString();
    EXPECT_TRUE(requests().contains("Howdy")) << requests().right(2000).toStdString();

    // A subagent that runs a command: its permission is allowed on the card.
    say(QStringLiteral("Have a subagent check the build."));
    answerPermission(QStringLiteral("Bash"), QStringLiteral("1"));
    ASSERT_TRUE(waitForControl("*", "~The subagent checked the build.", 120000))
        << tree().toStdString() << requests().right(3000).toStdString();
    EXPECT_TRUE(QFile::exists(p + "made-by-the-subagent"));
    shot("subagent");

    // A long reply streams: the wheel scrolls up, the jump button shows and
    // the view stays where the person put it while the text grows below; the
    // button follows the reply again, and Escape ends the turn.
    say(QStringLiteral("Tell me a long story."));
    ASSERT_TRUE(waitForControl("*", "~Chapter 3.", 120000)) << tree().toStdString();
    const std::optional<QRect> composer = shownRectOf(QStringLiteral("Message Claude"));
    ASSERT_TRUE(composer);
    const QPoint overTranscript(composer->center().x(), composer->top() - 200);
    run("xdotool", {"mousemove", "--sync", QString::number(overTranscript.x()), QString::number(overTranscript.y()),
                     "click", "--repeat", "5", "--delay", "60", "4"});
    ASSERT_TRUE(test::waitFor([&] { return shows(QStringLiteral("Jump to latest message")); }, 30000))
        << tree().toStdString();
    const std::optional<QRect> jump = shownRectOf(QStringLiteral("Jump to latest message"));
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->size(), QSize(30, 30));
    // Above the jump button: the transcript's visible part.
    const QRect transcript(0, 0, 1400, jump->top() - 4);
    QHash<QString, QRect> before;
    ASSERT_TRUE(test::waitFor([&] { return (before = inside(transcript)).size() >= 3; }, 30000)) << tree().toStdString();
    const auto chapters = [&] { return int(tree().count(QStringLiteral("Chapter "))); };
    const int told = chapters();
    ASSERT_TRUE(test::waitFor([&] { return chapters() > told + 1; }, 60000)) << "the story stopped streaming";
    const QHash<QString, QRect> after = inside(transcript);
    int kept = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.contains(it.key())) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            ++kept;
        }
    EXPECT_GE(kept, 3) << tree().toStdString();
    shot("scrolled-up");
    // The newest words are in view again, and stay so as more arrive.
    const auto newestInView = [&] {
        std::optional<QRect> newest;
        for (const Placed& p : placed())
            if (p.name.startsWith(QStringLiteral("Chapter ")))
                newest = p.rect;
        return newest && newest->bottom() <= jump->bottom() + 40 && newest->top() >= 0;
    };
    clickOn("push button", "Jump to latest message");
    EXPECT_TRUE(test::waitFor([&] { return !shows(QStringLiteral("Jump to latest message")); }, 30000))
        << tree().toStdString();
    EXPECT_TRUE(test::waitFor(newestInView, 30000)) << tree().toStdString();
    const int followed = chapters();
    ASSERT_TRUE(test::waitFor([&] { return chapters() > followed + 1; }, 60000)) << "the story stopped streaming";
    EXPECT_TRUE(test::waitFor(newestInView, 30000)) << tree().toStdString();
    shot("following");
    clickOn("text", "Message Claude");
    key("Escape");
    // The view follows the end again, so the notice shows where it lands.
    EXPECT_TRUE(waitForControl("*", "~interrupted", 60000)) << tree().toStdString();
    EXPECT_FALSE(find("*", "~The end of the story."));
    shot("interrupted");

    // A request the API refuses: the agent's error shows.
    say(QStringLiteral("Say something."));
    ASSERT_TRUE(waitForControl("*", "~The mock refused this request.", 120000))
        << tree().toStdString() << requestSummary().toStdString();
    shot("failed");

    // The chat's own commands open their cards with the agent's answers.
    const struct {
        const char* line;
        const char* role;
        const char* shown;
    } commands[] = {
        {"/model", "*", "~Sonnet"},
        {"/context", "label", "~k of "},
        {"/cost", "label", "~Estimated cost"},
    };
    for (const auto& c : commands) {
        enter(QString::fromUtf8(c.line));
        EXPECT_TRUE(waitForControl(c.role, QString::fromUtf8(c.shown), 60000)) << c.line << "\n" << tree().toStdString();
        shot(QString::fromUtf8(c.line + 1));
        key("Escape");
        EXPECT_TRUE(test::waitFor([&] { return !find(c.role, QString::fromUtf8(c.shown)); }, 30000)) << c.line;
    }

    // The terminal area's zoom, with the composer focused, scales the chat:
    // the composer and the texts grow, the jump button keeps its size.
    clickOn("text", "Message Claude");
    run("xdotool", {"mousemove", "--sync", QString::number(overTranscript.x()), QString::number(overTranscript.y()),
                     "click", "--repeat", "5", "--delay", "60", "4"});
    ASSERT_TRUE(test::waitFor([&] { return shows(QStringLiteral("Jump to latest message")); }, 30000))
        << tree().toStdString();
    const std::optional<QRect> small = shownRectOf(QStringLiteral("Message Claude"));
    const std::optional<QRect> line = shownRectOf(QStringLiteral("API Error: 400 The mock refused this request."));
    ASSERT_TRUE(small && line) << tree().toStdString();
    key("ctrl+equal");
    EXPECT_TRUE(test::waitFor([&] {
        const std::optional<QRect> grown = rectOf(QStringLiteral("Message Claude"));
        const std::optional<QRect> grownLine = rectOf(QStringLiteral("API Error: 400 The mock refused this request."));
        return grown && grown->height() > small->height() && grownLine && grownLine->height() > line->height();
    }, 30000)) << tree().toStdString();
    const std::optional<QRect> keptJump = shownRectOf(QStringLiteral("Jump to latest message"));
    ASSERT_TRUE(keptJump) << tree().toStdString();
    EXPECT_EQ(keptJump->size(), QSize(30, 30));
    shot("zoomed");
    key("ctrl+0");
}
