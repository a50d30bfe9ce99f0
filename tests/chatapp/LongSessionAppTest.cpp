#include "AppHarness.h"
#include "chat/RecordedConversations.h"

#include <QRect>
#include <QRegularExpression>

#include <algorithm>

using namespace kestro;

namespace {

class LongSessionApp : public AppHarness {
protected:
    // A session of a few hundred messages made from the recordings: a
    // thinking reply and a run of searches first, then `rounds` turns of a
    // command and an edit; the session it is.
    ClaudeSessionID writeLongSession(int rounds) {
        const ClaudeSessionID id = ClaudeSessionID::make();
        QStringList names{"thinking", "searches"};
        for (int round = 0; round < rounds; ++round)
            names += {"bash", "edit"};
        home.write(QStringLiteral(".claude/projects/-long/") + id.key() + QStringLiteral(".jsonl"),
                   test::recordedSession(names));
        return id;
    }
    // Where a control lies on the screen, from the accessibility tree.
    std::optional<QRect> extentsOf(const QString& name) {
        const QList<QRect> all = allExtentsOf(name);
        return all.isEmpty() ? std::nullopt : std::optional(all.first());
    }
    // Where every control of that name lies: rows built just out of view
    // may hold the same text as one in view.
    QList<QRect> allExtentsOf(const QString& name) {
        static const QRegularExpression extents(QStringLiteral("\\] (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        QList<QRect> all;
        for (const QString& line : tree().split(u'\n')) {
            if (!line.contains(QStringLiteral(" [") + name + QStringLiteral("] ")))
                continue;
            if (const QRegularExpressionMatch m = extents.match(line); m.hasMatch())
                all.append(QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                                 m.captured(2).toInt()));
        }
        return all;
    }
    bool anyWithin(const QRect& area, const QString& name) {
        const QList<QRect> all = allExtentsOf(name);
        return std::any_of(all.begin(), all.end(), [&](const QRect& r) { return area.contains(r.center()); });
    }
    // Turns the wheel over the conversation, many notches in one go.
    void wheel(const QRect& list, bool up, int notches) {
        run("xdotool", {"mousemove", "--sync", QString::number(list.center().x()), QString::number(list.center().y()),
                        "click", "--repeat", QString::number(notches), "--delay", "4", up ? "4" : "5"});
    }
    // Wheels until the control is found, and then far enough that it is in view.
    bool wheelTo(const QRect& list, bool up, const QString& role, const QString& name) {
        for (int round = 0; round < 30; ++round) {
            if (const std::optional<QPoint> at = find(role, name); at && list.contains(*at))
                return true;
            wheel(list, up, round < 25 && !find(role, name) ? 150 : 3);
        }
        return false;
    }
};

} // namespace

// A chat pane on a long session opens at its newest message; wheeled to
// its top, a thinking disclosure and a group card open and stay open when
// scrolled out of view and back; a prompt typed into the composer is
// answered at the bottom, in view.
TEST_F(LongSessionApp, ALongConversationInAChatPane) {
    serve({reply({text("The newest reply, at the bottom.")})});
    const QString project = makeProject();
    startApp(project, writeLongSession(40));
    ASSERT_TRUE(waitForControl("*", "Done: notes.txt now says hello Kestro.", 120000)) << tree().toStdString();
    const std::optional<QRect> list = extentsOf(QStringLiteral("Conversation"));
    ASSERT_TRUE(list) << tree().toStdString();
    // The newest reply is in view.
    EXPECT_TRUE(anyWithin(*list, QStringLiteral("Done: notes.txt now says hello Kestro."))) << tree().toStdString();
    screenshot(QStringLiteral("long-session-newest.png"));

    // Up to the top by the wheel, where the thinking and the searches are.
    ASSERT_TRUE(wheelTo(*list, true, "push button", "Thought for a moment")) << tree().toStdString();
    click(*find("push button", "Thought for a moment"));
    ASSERT_TRUE(waitForControl("*", "Six sevens: 7, 14, 21, 28, 35, 42.", 30000)) << tree().toStdString();
    ASSERT_TRUE(wheelTo(*list, false, "push button", "Ran 2 searches")) << tree().toStdString();
    // Open, the group shows its calls.
    EXPECT_FALSE(find("push button", "~Searched for"));
    click(*find("push button", "Ran 2 searches"));
    ASSERT_TRUE(waitForControl("push button", "~Searched for", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("long-session-opened.png"));

    // Far down, where neither exists, and back up: both are still open.
    for (int round = 0; round < 10 && find("push button", "Thought for a moment"); ++round)
        wheel(*list, false, 150);
    EXPECT_FALSE(find("push button", "Thought for a moment"));
    EXPECT_FALSE(find("*", "Six sevens: 7, 14, 21, 28, 35, 42."));
    EXPECT_FALSE(find("push button", "~Searched for"));
    ASSERT_TRUE(wheelTo(*list, true, "push button", "Thought for a moment")) << tree().toStdString();
    EXPECT_TRUE(find("*", "Six sevens: 7, 14, 21, 28, 35, 42.")) << tree().toStdString();
    EXPECT_TRUE(find("push button", "~Searched for")) << tree().toStdString();
    screenshot(QStringLiteral("long-session-back.png"));

    // A new prompt: its reply shows at the bottom, in view.
    const std::optional<QPoint> composer = find("text", "Message Claude");
    ASSERT_TRUE(composer) << tree().toStdString();
    click(*composer);
    type(QStringLiteral("One more thing"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForControl("*", "The newest reply, at the bottom.", 120000)) << tree().toStdString();
    const std::optional<QPoint> answer = find("*", "The newest reply, at the bottom.");
    EXPECT_TRUE(answer && list->contains(*answer)) << tree().toStdString();
    screenshot(QStringLiteral("long-session-replied.png"));
}

// Dragging the scroll bar's slider from the bottom to the top of a long
// session, a little at a time: let go, the top is in view with its first
// reply built.
TEST_F(LongSessionApp, DraggingTheScrollBarToTheTop) {
    serve({reply({text("Not asked for.")})});
    const QString project = makeProject();
    startApp(project, writeLongSession(40));
    ASSERT_TRUE(waitForControl("*", "Done: notes.txt now says hello Kestro.", 120000)) << tree().toStdString();
    const std::optional<QRect> list = extentsOf(QStringLiteral("Conversation"));
    ASSERT_TRUE(list) << tree().toStdString();
    // At the bottom the slider lies just above the scroll bar's down arrow.
    const int x = list->right() - 5;
    const int from = list->bottom() - 24;
    const int to = list->top() + 5;
    run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(from), "mousedown", "1"});
    for (int step = 1; step <= 30; ++step)
        run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(from + (to - from) * step / 30),
                        "sleep", "0.03"});
    run("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(waitForControl("push button", "Thought for a moment", 30000)) << tree().toStdString();
    EXPECT_TRUE(test::waitFor([&] { return anyWithin(*list, QStringLiteral("Thought for a moment")); }, 30000))
        << tree().toStdString();
    screenshot(QStringLiteral("long-session-dragged-to-top.png"));
}
