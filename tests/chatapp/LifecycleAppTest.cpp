// The chat pane's agent as the application ends.
#include "AppHarness.h"
#include "platform/ProcessInspector.h"

#include <csignal>

namespace kestro {
namespace {

class ChatLifecycleApp : public AppHarness {
protected:
    // Whether `pid` no longer names a running process (a zombie has ended).
    static bool ended(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }
};

} // namespace

// Quitting while the agent runs a tool ends both: the agent, which the
// application no longer holds, and the tool, which runs in a session of its
// own and which only the agent ends.
TEST_F(ChatLifecycleApp, QuittingEndsTheAgentAndTheToolItRuns) {
    const QString project = makeProject();
    const QString marker = home.file(QStringLiteral("tool-pid"));
    const QString tool = QStringLiteral("python3 -c \"import os, time; open('%1', 'w').write(str(os.getpid())); "
                                        "time.sleep(300)\"").arg(marker);
    serve({reply({text("Running."), bash("toolu_lifecycle_long", tool)}), reply({text("Done.")})});
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    clickOn("text", "Message Claude");
    type("Run it.");
    key("Return");
    const auto toolPID = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
    };
    ASSERT_TRUE(test::waitFor([&] {
        if (const std::optional<QPoint> allow = find("push button", "Allow"))
            click(*allow);
        return toolPID() > 0;
    }, 120000)) << tree().toStdString();
    const qint64 pid = toolPID();
    // The application's children that run the agent.
    QList<pid_t> agents;
    for (const pid_t child : ProcessInspector::childPIDs(pid_t(app.processId()))) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("stream-json"))
            agents.append(child);
    }
    ASSERT_FALSE(agents.isEmpty());

    key("ctrl+q");
    ASSERT_TRUE(app.waitForFinished(120000));
    EXPECT_TRUE(test::waitFor([&] { return ended(pid); }, 60000));
    for (const pid_t agent : agents)
        EXPECT_TRUE(test::waitFor([&] { return ended(agent); }, 60000)) << agent;
    if (!ended(pid))
        ::kill(pid_t(pid), SIGKILL);
    for (const pid_t agent : agents)
        if (!ended(agent))
            ::kill(agent, SIGKILL);
}

} // namespace kestro
