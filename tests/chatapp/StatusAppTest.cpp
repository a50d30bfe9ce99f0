#include "AppHarness.h"

#include <QFile>
#include <QTest>

using namespace kestro;

namespace {

class StatusApp : public AppHarness {};

} // namespace

// The status strip under a chat pane's composer on the pinned CLI: a
// subagent that waits for its Bash permission reads "1 running" and its
// list opens from the capsule with its tool call; once it is done, "1
// agents". Then the mode menu, driven with the keys, switches to Plan and
// the capsule follows the agent's answer.
TEST_F(StatusApp, SubagentsAndThePermissionMode) {
    const QString project = makeProject();
    QFile notes(project + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Hello, world.\n");
    notes.close();
    const QJsonObject agentCall{{"type", "tool_use"},
                                {"id", "toolu_status_agent"},
                                {"name", "Agent"},
                                {"input", QJsonObject{{"description", "Count the notes"},
                                                      {"prompt", "Count the lines of notes.txt."},
                                                      {"subagent_type", "general-purpose"}}}};
    serve({reply({text("Starting a subagent."), agentCall}), reply({text("The notes have one line.")})}, {},
          {reply({bash("toolu_status_sub_bash", "touch made-by-subagent")}), reply({text("One line.")})});
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Permission mode: Ask", 120000)) << tree().toStdString();
    clickOn("text", "Message Claude");
    type(QStringLiteral("Count the notes with a subagent."));
    key("Return");

    ASSERT_TRUE(waitForControl("label", "Claude wants to use Bash", 120000)) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Subagents: 1 running", 30000)) << tree().toStdString();
    EXPECT_TRUE(find("label", "Working · Esc to stop") || find("label", "Waiting for you")) << tree().toStdString();
    clickOn("push button", "Subagents: 1 running");
    ASSERT_TRUE(waitForControl("*", "Count the notes", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("status-app-subagent-running.png"));
    key("Escape");
    ASSERT_TRUE(test::waitFor([&] { return !find("*", "Count the notes"); }, 30000)) << tree().toStdString();

    clickOn("push button", "Allow");
    ASSERT_TRUE(waitForControl("push button", "Subagents: 1 agents", 120000)) << tree().toStdString();
    EXPECT_TRUE(QFile::exists(project + QStringLiteral("/made-by-subagent")));
    ASSERT_TRUE(waitForControl("*", "~The notes have one line.", 120000)) << tree().toStdString();
    clickOn("push button", "Subagents: 1 agents");
    ASSERT_TRUE(waitForControl("push button", "Show 1 tool calls", 30000)) << tree().toStdString();
    clickOn("push button", "Show 1 tool calls");
    ASSERT_TRUE(waitForControl("push button", "Hide 1 tool calls", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("status-app-subagent-done.png"));
    key("Escape");
    ASSERT_TRUE(test::waitFor([&] { return !find("push button", "Hide 1 tool calls"); }, 30000));

    // The menu opens on the first mode; two rows down is Plan.
    clickOn("push button", "Permission mode: Ask");
    ASSERT_TRUE(waitForControl("menu item", "Plan", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("status-app-mode-menu.png"));
    key("Down");
    key("Down");
    key("Return");
    ASSERT_TRUE(waitForControl("push button", "Permission mode: Plan", 60000)) << tree().toStdString();
    screenshot(QStringLiteral("status-app-plan.png"));
}
