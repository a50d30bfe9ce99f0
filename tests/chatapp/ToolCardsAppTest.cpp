#include "AppHarness.h"

#include <QImage>
#include <QScopeGuard>

using namespace kestro;

namespace {

class ToolCardsApp : public AppHarness {
protected:
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
        return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
    }
    // How many controls the tree names `name` exactly.
    int named(const QString& name) { return int(tree().count(QLatin1Char('[') + name + QLatin1Char(']'))); }
    // Where the first control of `role` named `name` lies, from the tree's
    // "role [name] WxH+X+Y".
    std::optional<QRect> geometry(const QString& role, const QString& name) {
        const QRegularExpression shape(QRegularExpression::escape(role + " [" + name + "] ") +
                                       QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        const QRegularExpressionMatch m = shape.match(tree());
        if (!m.hasMatch())
            return std::nullopt;
        return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    QImage grab(QPoint centre, QSize size) {
        const QImage screen(screenshot(QStringLiteral("tool-cards-probe.png")));
        return screen.copy(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    }
};

} // namespace

// A chat pane on a session with a Bash call, three Reads, an Edit and a
// Write shows their cards and the folded group; a click opens a card,
// hovering a closed one changes its header (the chevron shows), "Show all
// 41 lines" shows every row of a long diff, and a Read card's file link
// opens the file as a document tab.
TEST_F(ToolCardsApp, CardsInAChatPane) {
    const QString project = makeProject();
    home.write("project/a.txt", "alpha\n");
    home.write("project/b.txt", "beta\n");
    home.write("project/notes.txt", "hello world\n");
    // The agent may edit and write in the project without asking.
    home.write("project/.claude/settings.json", R"({"permissions": {"allow": ["Edit", "Write"]}})");
    QStringList long_;
    for (int i = 0; i < 40; ++i)
        long_ << QStringLiteral("line %1").arg(i);
    const QString p = project + QLatin1Char('/');
    serve({
        reply({text("Looking around."), bash("toolu_app_bash", "echo kestro")}),
        reply({toolUse("toolu_app_read1", "Read", {{"file_path", p + "a.txt"}}),
               toolUse("toolu_app_read2", "Read", {{"file_path", p + "b.txt"}}),
               toolUse("toolu_app_read3", "Read", {{"file_path", p + "notes.txt"}})}),
        reply({toolUse("toolu_app_edit", "Edit",
                       {{"file_path", p + "notes.txt"}, {"old_string", "hello world"}, {"new_string", "hello Kestro"}})}),
        reply({toolUse("toolu_app_write", "Write", {{"file_path", p + "long.txt"}, {"content", long_.join('\n') + '\n'}})}),
        reply({text("All done.")}),
    });
    const std::optional<ClaudeSessionID> session = converse(project, QStringLiteral("Tidy the notes."));
    ASSERT_TRUE(session);
    startApp(project, session);
    ASSERT_TRUE(waitForControl("push button", "Read 3 files", 120000)) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Ran echo kestro")) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Edited notes.txt")) << tree().toStdString();
    screenshot(QStringLiteral("tool-cards-app.png"));

    // A click on the Bash card's header opens it: its input and result.
    const std::optional<QPoint> bashCard = find("push button", "Ran echo kestro");
    ASSERT_TRUE(bashCard);
    click(*bashCard);
    EXPECT_TRUE(waitForControl("*", "Input", 30000)) << tree().toStdString();
    EXPECT_TRUE(waitForControl("*", "Result", 30000));

    // Hovering the closed Edit card shows its chevron at the row's end.
    const std::optional<QRect> editCard = geometry("push button", "Edited notes.txt");
    ASSERT_TRUE(editCard) << tree().toStdString();
    run("xdotool", {"mousemove", "--sync", "5", "5"});
    const QPoint chevron(editCard->right() - 16, editCard->center().y());
    const QImage before = grab(chevron, QSize(40, 20));
    run("xdotool", {"mousemove", "--sync", QString::number(editCard->center().x()),
                     QString::number(editCard->center().y())});
    EXPECT_TRUE(test::waitFor([&] { return grab(chevron, QSize(40, 20)) != before; }, 30000));

    // The Write's diff: 41 rows, 40 shown until "Show all 41 lines".
    const std::optional<QPoint> writeCard = find("push button", "Wrote long.txt");
    ASSERT_TRUE(writeCard) << tree().toStdString();
    click(*writeCard);
    ASSERT_TRUE(waitForControl("push button", "Show all 41 lines", 30000)) << tree().toStdString();
    click(*find("push button", "Show all 41 lines"));
    EXPECT_TRUE(waitForControl("push button", "Show less", 30000));
    EXPECT_TRUE(controlText("*", "Diff").contains("line 39")) << controlText("*", "Diff").toStdString();
    screenshot(QStringLiteral("tool-cards-app-open.png"));

    // The group opens into its Read cards; a file link opens a tab.
    click(*find("push button", "Read 3 files"));
    ASSERT_TRUE(waitForControl("push button", "b.txt", 30000)) << tree().toStdString();
    const int before_ = named(QStringLiteral("b.txt"));
    click(*find("push button", "b.txt"));
    EXPECT_TRUE(test::waitFor([&] { return named(QStringLiteral("b.txt")) > before_; }, 30000)) << tree().toStdString();
    screenshot(QStringLiteral("tool-cards-app-tab.png"));
}
