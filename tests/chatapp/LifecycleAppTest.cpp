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
    // The application's children that run the agent.
    QList<pid_t> agents() {
        QList<pid_t> found;
        for (const pid_t child : ProcessInspector::childPIDs(pid_t(app.processId()))) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(child));
            if (command.open(QIODevice::ReadOnly) && command.readAll().contains("stream-json"))
                found.append(child);
        }
        return found;
    }
    // Expects every process of `pids` to end; kills what does not.
    static void expectEnded(const QList<qint64>& pids) {
        for (const qint64 pid : pids) {
            EXPECT_TRUE(test::waitFor([&] { return ended(pid); }, 60000)) << pid;
            if (!ended(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    // Starts the application on `project` and has its agent run a tool
    // that goes on for minutes; the tool's process id.
    qint64 startLongTool(const QString& project) {
        const QString marker = home.file(QStringLiteral("tool-pid"));
        const QString tool = QStringLiteral("python3 -c \"import os, time; open('%1', 'w').write(str(os.getpid())); "
                                            "time.sleep(300)\"").arg(marker);
        serve({reply({text("Running."), bash("toolu_lifecycle_long", tool)}), reply({text("Done.")})});
        startApp(project);
        EXPECT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
        clickOn("text", "Message Claude");
        type("Run it.");
        key("Return");
        const auto toolPID = [&] {
            QFile file(marker);
            return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
        };
        EXPECT_TRUE(test::waitFor([&] {
            if (const std::optional<QPoint> allow = find("push button", "Allow"))
                click(*allow);
            return toolPID() > 0;
        }, 120000)) << tree().toStdString();
        return toolPID();
    }
};

} // namespace

// Quitting while the agent runs a tool ends both: the agent, which the
// application no longer holds, and the tool, which runs in a session of its
// own and which only the agent ends.
TEST_F(ChatLifecycleApp, QuittingEndsTheAgentAndTheToolItRuns) {
    const QString project = makeProject();
    const qint64 pid = startLongTool(project);
    ASSERT_GT(pid, 0);
    const QList<pid_t> running = agents();
    ASSERT_FALSE(running.isEmpty());

    key("ctrl+q");
    ASSERT_TRUE(app.waitForFinished(120000));
    expectEnded(QList<qint64>{pid} + QList<qint64>(running.cbegin(), running.cend()));
}

// An application that dies without ending its agents (a crash, a kill)
// leaves none at work: the agent would otherwise carry on with its turn,
// and its tool, for nobody.
TEST_F(ChatLifecycleApp, AnAgentEndsWhenTheApplicationDies) {
    const QString project = makeProject();
    const qint64 pid = startLongTool(project);
    ASSERT_GT(pid, 0);
    const QList<pid_t> running = agents();
    ASSERT_FALSE(running.isEmpty());

    app.kill();
    ASSERT_TRUE(app.waitForFinished(30000));
    expectEnded(QList<qint64>{pid} + QList<qint64>(running.cbegin(), running.cend()));
}

} // namespace kestro
