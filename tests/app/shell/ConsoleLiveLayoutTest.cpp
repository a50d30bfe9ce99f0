// The console with real shells: its layout saved, read back and restarted,
// its panes swapped, and the chats' commands that reach into it.
#include "app/shell/LiveChat.h"
#include "app/shell/LiveChatCommands.h"
#include "app/shell/LiveServices.h"
#include "chat/ChatCommandRunner.h"
#include "chat/ChatDraft.h"
#include "chat/engine/ClaudeChat.h"
#include "console/ConsoleTestSupport.h"
#include "platform/ProcessInspector.h"
#include "console/QuietPanes.h"
#include "console/RealShell.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "console/TerminalStore.h"
#include "platform/ShellQuote.h"
#include "support/TestSupport.h"
#include "vt/Terminal.h"

#include <QDir>
#include <QPointer>
#include <QFile>

#include <gtest/gtest.h>

#include <ctime>
#include <unistd.h>

namespace kestro::test {
namespace {

constexpr int kLong = 20000;

// The pane must be in its terminal form: the cast is unchecked and a null `terminal()` would be
// dereferenced.
TerminalSession& sessionOf(const TerminalPanel::PanePtr& pane) { return *static_cast<TerminalSession*>(pane->terminal()); }
QString screenText(const TerminalPanel::PanePtr& pane) {
    return QString::fromUtf8(sessionOf(pane).terminal().normalBufferText());
}
// A file that cannot be opened reads as empty text, so a poll may start before the file exists or
// go on after a process has left /proc.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Seconds since `pid` started (a new process, or fork of the shell), by the
// kernel's own record; 0 when it is gone.
double runningFor(pid_t pid) {
    // The name stands in parentheses and may itself hold spaces or brackets, so the split starts
    // two characters after the last one. That makes field 3, the state, `fields[0]`, and field 22
    // `fields[19]`.
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    // The fields after the name; the start time is the stat's 22nd.
    const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
    // For a process that is gone the text is empty and splits into a single empty field, which
    // ends here.
    if (fields.size() < 20)
        return 0;
    // The kernel counts start times from boot with suspended time included, and this clock does
    // the same; a monotonic clock would fall behind after a suspend.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // The start time is in clock ticks: at 100 ticks a second, 12345 means 123.45 s after boot.
    const double started = fields[19].toDouble() / double(::sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// The processes whose command line names `text`, leaving out those started
// by such a process (a wrapper shell and what it runs count once).
int processesNaming(const QString& text) {
    // The arguments are separated by NUL bytes; as spaces they form one text that can be searched.
    const auto commandLine = [](const QString& pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().replace('\0', ' ')) : QString();
    };
    int count = 0;
    // Entries that are not process numbers convert to 0 and are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 || !commandLine(pid).contains(text))
            continue;
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
        const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
        // `fields[1]` is the parent's process ID. If shell 100 names the text and its child 101
        // does too, 100 is counted and 101 skipped, giving 1. Zombies have ended already and do
        // not count.
        if (fields.size() < 2 || fields[0] == u"Z" || commandLine(fields[1]).contains(text))
            continue;
        ++count;
    }
    return count;
}

// Gives each test a home of its own with a stub `claude` first on the shells' path, so real shells
// run while the agent is a script whose launches can be read from `out`.
struct LiveLayout : ::testing::Test {
    // Has to stay ahead of `project` and `out`, whose initialisers call it.
    TempHome home;
    EnvironmentGuard guard;
    // In order of creation and across all panels of a test, so a restored panel's chat comes after
    // the first panel's. Only `services()` fills it; `liveChats()` does not.
    QList<std::shared_ptr<QuietChat>> chats;
    QString project = home.file(QStringLiteral("project"));
    QString out = home.file(QStringLiteral("claude-runs.txt"));

    void SetUp() override {
        const QString stubs = home.file(QStringLiteral("stubs"));
        QDir().mkpath(stubs);
        QDir().mkpath(project + QStringLiteral("/sub"));
        // A login bash reads this file, so `claude` typed there finds the stub before any
        // installed one.
        home.write(QStringLiteral(".bash_profile"), "PATH=" + QFile::encodeName(stubs) + ":$PATH\nexport PATH\n");
        // The stand-in agent notes its arguments and stays until it is ended.
        const QString claude = home.write(QStringLiteral("stubs/claude"),
                                          "#!/bin/sh\necho \"$@\" >> \"$KESTRO_TEST_OUT\"\nexec sleep 120\n");
        // Without the execute bit the shell could not run the stub by name.
        QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        guard.set("SHELL", "/bin/bash");
        // The stub learns where to write from this variable, which it inherits through the shell.
        guard.set("KESTRO_TEST_OUT", QFile::encodeName(out));
    }

    // Starts from the application's own services and replaces only the chat factory and the motion
    // setting. The factory captures the fixture, so it must not be called after the fixture is
    // gone.
    ConsoleServices services() {
        ConsoleServices s = liveConsoleServices();
        s.makeChat = [this](const QString& folder, const std::optional<ClaudeSessionID>& session) {
            chats.append(std::make_shared<QuietChat>(folder, session));
            return chats.last();
        };
        s.reduceMotion = [] { return true; };
        return s;
    }

    // The same, with chat panes on live chats whose agent is the fake,
    // quiet until it is ended.
    ConsoleServices liveChats() {
        // Replaces the factory once more, so panes hold real LiveChat objects that tests may cast
        // to.
        ConsoleServices s = services();
        const QString script = home.write(QStringLiteral("agent.jsonl"), "{\"sleep\": 60000}\n");
        s.makeChat = [script](const QString& folder,
                              const std::optional<ClaudeSessionID>& session) -> std::shared_ptr<PaneChat> {
            ClaudeChat::Services chatServices = liveChatServices();
            // Both paths are quoted because the result is a command line, where a space in a path
            // would split it.
            chatServices.baseCommand = [script] {
                return ShellQuote::quoted(QStringLiteral(KESTRO_FAKE_AGENT)) + QStringLiteral(" --fake-script ") +
                       ShellQuote::quoted(script);
            };
            chatServices.mcpConfigFlags = [] { return QStringList(); };
            return std::make_shared<LiveChat>(
                std::make_unique<ClaudeChat>(QUrl::fromLocalFile(folder), session, chatServices));
        };
        return s;
    }
};

TEST_F(LiveLayout, SaveAndRestoreRestartsTheSameLayout) {
    TerminalPanel panel(project, std::nullopt, services());
    panel.newTab();
    const auto shell = panel.activeGroup()->panes().first();
    shell->setName(QStringLiteral("build"));
    ASSERT_TRUE(waitFor([&] { return sessionOf(shell).terminal().processId() > 0; }, kLong));
    // The shell works out the sum, so `marker-42` appears only in its output and not in the echoed
    // command. The `&&` also means the `cd` has succeeded by then.
    sessionOf(shell).terminal().send(QStringLiteral("cd sub && echo marker-$((6*7))\n"));
    ASSERT_TRUE(waitFor([&] { return screenText(shell).contains(QStringLiteral("marker-42")); }, kLong))
        << screenText(shell).toStdString();

    panel.addPane(PaneKind::claude);
    const auto claude = panel.activeGroup()->focusedPane();
    const ClaudeSessionID claudeID = *sessionOf(claude).claudeSessionID();
    // The stub writes its arguments when it starts, so the session's key in the file shows that
    // the agent really ran.
    ASSERT_TRUE(waitFor([&] { return readText(out).contains(claudeID.key()); }, kLong)) << screenText(claude).toStdString();

    // The new group takes over as the active one; marking the Claude pane focused makes the first
    // group active again, which the restored panel must reproduce.
    panel.addGroup(PaneKind::chat);
    panel.markFocused(*claude);
    const ClaudeSessionID chatID = chats[0]->sessionID();

    // Taken while the shells still run, so the saved directory can be the one the shell moved to.
    TerminalStore::save(panel.snapshot(), project);
    endShells(panel);

    const auto loaded = TerminalStore::load(project);
    ASSERT_TRUE(loaded);
    const PaneSnapshot savedShell = loaded->groups[0].panes[0];
    EXPECT_EQ(savedShell.kind, PaneKind::shell);
    // The panel was opened on the project itself, so `/sub` can only come from following the
    // shell's `cd`.
    EXPECT_EQ(savedShell.directory, project + QStringLiteral("/sub"));
    EXPECT_TRUE(savedShell.scrollback && savedShell.scrollback->contains(QStringLiteral("marker-42")));
    EXPECT_EQ(loaded->groups[0].panes[1].kind, PaneKind::claude);
    EXPECT_EQ(loaded->groups[0].panes[1].claudeSessionID, claudeID);

    TerminalPanel again(project, loaded, services());
    ASSERT_EQ(again.groups().size(), 2);
    ASSERT_EQ(again.groups()[0]->panes().size(), 2);
    EXPECT_EQ(again.activeGroup(), again.groups()[0]);
    EXPECT_TRUE(again.isVisible());
    const auto shellAgain = again.groups()[0]->panes()[0];
    const auto claudeAgain = again.groups()[0]->panes()[1];
    EXPECT_EQ(again.groups()[0]->focusedPane(), claudeAgain);
    EXPECT_EQ(shellAgain->name(), QStringLiteral("build"));
    EXPECT_EQ(sessionOf(shellAgain).startDirectory(), project + QStringLiteral("/sub"));
    // No `echo` is sent to this shell, so the marker has to come from the saved scrollback.
    EXPECT_TRUE(waitFor([&] { return screenText(shellAgain).contains(QStringLiteral("marker-42")); }, kLong))
        << "the saved text is shown again";
    ASSERT_TRUE(waitFor([&] { return sessionOf(shellAgain).terminal().processId() > 0; }, kLong));
    // `startDirectory()` only tells what was asked for; this reads where the process really is,
    // and polls because the new process may not be there yet.
    EXPECT_TRUE(waitFor([&] {
        return ProcessInspector::currentDirectory(sessionOf(shellAgain).terminal().processId()) ==
               project + QStringLiteral("/sub");
    }, kLong));

    EXPECT_EQ(claudeAgain->claudeSessionID(), claudeID);
    // The stub appends a line per launch: one from the first panel and one from the restored pane
    // make 2.
    EXPECT_TRUE(waitFor([&] { return readText(out).count(claudeID.key()) == 2; }, kLong))
        << "the restored Claude pane starts the agent on the same session: " << readText(out).toStdString()
        << "\nits screen:\n" << screenText(claudeAgain).toStdString();
    // One chat per panel; the index below needs the second.
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats[1]->sessionID(), chatID);
    endShells(again);
}

TEST_F(LiveLayout, FormSwapOverALiveShellLeavesOneAgent) {
    // This agent keeps its command line, with the session, while it runs.
    home.write(QStringLiteral("stubs/claude"), "#!/bin/sh\necho \"$@\" >> \"$KESTRO_TEST_OUT\"\nsleep 120\n");
    TerminalPanel panel(project, std::nullopt, liveChats());
    panel.newTab();
    panel.addPane(PaneKind::claude);
    const auto pane = panel.activeGroup()->focusedPane();
    pane->setName(QStringLiteral("agent"));
    const QUuid paneID = pane->id();
    const QString session = pane->claudeSessionID()->key();
    const pid_t shell = sessionOf(pane).terminal().processId();
    // The earlier stub's `exec` would leave only `sleep 120` as the command line. Here the `sh`
    // running the script keeps the session among its arguments and its `sleep` child does not name
    // it, so the count is 1.
    ASSERT_TRUE(waitFor([&] { return processesNaming(session) == 1; }, kLong)) << screenText(pane).toStdString();
    ASSERT_FALSE(ProcessInspector::childPIDs(shell).isEmpty());

    // The swap finishes later, once the terminal's side is done with, so the test waits for
    // `chat()` to be set.
    panel.toggleView(pane);
    ASSERT_TRUE(waitFor([&] { return pane->chat() != nullptr; }, kLong));
    EXPECT_FALSE(pane->isSwapping());
    // The pane object stays the same through the swap: its ID, its name and its place after the
    // first shell are kept.
    EXPECT_EQ(pane->id(), paneID);
    EXPECT_EQ(pane->name(), QStringLiteral("agent"));
    EXPECT_EQ(panel.activeGroup()->panes().indexOf(pane), 1);
    ClaudeChat& chat = static_cast<LiveChat*>(pane->chat())->chat();
    EXPECT_EQ(chat.sessionID().key(), session);

    EXPECT_TRUE(chat.launchIfNeeded(false));
    // The one process naming the session must now be the chat's agent; a terminal agent left
    // running would make it 2.
    EXPECT_TRUE(waitFor([&] { return processesNaming(session) == 1 && chat.isRunning(); }, kLong));
    // The script's path is part of the stub's command line, so this tells the two agents apart.
    EXPECT_EQ(processesNaming(QStringLiteral("stubs/claude")), 0) << "the terminal form's agent has ended";

    // Closing the pane must end the chat's agent as well, though the process may take a moment to
    // go.
    panel.closePane(pane);
    EXPECT_TRUE(waitFor([&] { return processesNaming(session) == 0; }, kLong));
    endShells(panel);
}

TEST_F(LiveLayout, ClosingAPaneEndsItsShell) {
    TerminalPanel panel(project, std::nullopt, services());
    panel.addGroup(PaneKind::claude);
    const auto claude = panel.activeGroup()->panes().first();
    Terminal& terminal = sessionOf(claude).terminal();
    ASSERT_TRUE(waitFor([&] { return terminal.processId() > 0; }, kLong));
    // Process IDs are noted before the pane closes, since `terminal` refers into the pane and must
    // not be used afterwards.
    const pid_t shell = terminal.processId();
    // The agent is the shell's child once the stand-in has become `sleep`.
    ASSERT_TRUE(waitFor([&] { return ProcessInspector::childNames(shell) == QStringList{QStringLiteral("sleep")}; },
                        kLong));
    const pid_t agent = ProcessInspector::childPIDs(shell).first();
    panel.closePane(claude);
    EXPECT_TRUE(panel.groups().isEmpty());
    // A process that has ended but is not yet reaped keeps its stat entry, with state Z right
    // after the bracketed name, so that counts as ended too.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1/stat").arg(agent)) ||
                                     readText(QStringLiteral("/proc/%1/stat").arg(agent)).contains(QStringLiteral(") Z")); },
                        kLong))
        << "no agent outlives its pane";
}

// The chats' commands on the application's console wiring over real
// shells; the stand-in agent of a terminal pane notes its arguments.
struct LiveCommands : LiveLayout {
    ChatDraft draft;

    // The runner keeps a reference to the panel, so commands may be sent only while that panel
    // lives.
    void use(TerminalPanel& panel) {
        ChatCommandRunner::Services s;
        s.console = [&panel](ClaudeChat&) { return liveChatConsole(panel); };
        ChatCommandRunner::install(s);
    }
    // The runner's services are static and would otherwise carry a reference to this test's panel
    // into the next test.
    void TearDown() override { ChatCommandRunner::install({}); }
    // Valid only for a pane in its chat form made by `liveChats()`; the cast is unchecked.
    static ClaudeChat& chatOf(const TerminalPanel::PanePtr& pane) { return static_cast<LiveChat*>(pane->chat())->chat(); }
};

TEST_F(LiveCommands, ResumingASessionATerminalPaneRunsFocusesThatPane) {
    TerminalPanel panel(project, std::nullopt, liveChats());
    use(panel);
    panel.newTab();
    panel.addPane(PaneKind::claude);
    const auto claude = panel.activeGroup()->focusedPane();
    const QString session = claude->claudeSessionID()->key();
    // Waiting for the first launch to be noted fixes the count at 1, which the last check compares
    // against.
    ASSERT_TRUE(waitFor([&] { return readText(out).contains(session); }, kLong)) << screenText(claude).toStdString();
    panel.addPane(PaneKind::chat);
    const auto chatPane = panel.activeGroup()->focusedPane();
    // The new chat pane has the focus now, so finding it on the Claude pane later is the command's
    // doing.
    ASSERT_NE(chatPane, claude);
    ClaudeChat& chat = chatOf(chatPane);
    const ClaudeSessionID own = chat.sessionID();

    // Sent in capitals, so the session has to be matched whatever the letter case.
    draft.setText(QStringLiteral("/resume ") + session.toUpper());
    draft.send(chat);
    // Checked without waiting: the focus must have moved by the time `send` returns.
    EXPECT_EQ(panel.activeGroup()->focusedPane(), claude);
    EXPECT_EQ(chat.sessionID(), own) << "the chat keeps its own conversation";
    EXPECT_EQ(readText(out).count(session), 1) << "the running agent is not started again";
    endShells(panel);
}

TEST_F(LiveCommands, RunInTerminalTypesOnceTheAgentHasSettled) {
    TerminalPanel panel(project, std::nullopt, liveChats());
    use(panel);
    panel.addGroup(PaneKind::chat);
    const auto pane = panel.activeGroup()->panes().first();
    const QString session = pane->claudeSessionID()->key();

    ChatCommandRunner::runInTerminal(chatOf(pane), QStringLiteral("/config"));
    // The pane starts as a chat, so first its terminal has to appear and then the shell in it.
    ASSERT_TRUE(waitFor([&] { return pane->terminal() != nullptr && pane->terminal()->processId() > 0; }, kLong));
    // The stand-in agent, as a child of the shell (the login files' own
    // commands come and go before it).
    const pid_t shell = pane->terminal()->processId();
    // The child is called `claude` while the script runs and `sleep` after its `exec`, so either
    // name means the agent has started.
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList children = ProcessInspector::childNames(shell);
            return children.contains(QStringLiteral("claude")) || children.contains(QStringLiteral("sleep"));
        },
        kLong));
    ASSERT_TRUE(waitFor([&] { return screenText(pane).contains(QStringLiteral("/config")); }, kLong))
        << screenText(pane).toStdString();
    ASSERT_TRUE(readText(out).contains(session));
    // The agent's screen is given its settling time (2.5 s) before the keys
    // come, counted from when the runner noticed it, which is no earlier
    // than the agent's own start: the keys came at least that long after it.
    // (Counted from when this test saw its name instead, a busy machine's
    // late exec would shorten it.)
    const QList<pid_t> agents = ProcessInspector::childPIDs(shell);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(agents.isEmpty());
    // Measured after the keys are on screen, so the age includes the whole wait. The limit is 0.1
    // s under 2.5 s, as start times are kept only in whole clock ticks. An agent that has ended
    // gives 0 and fails.
    for (const pid_t agent : agents)
        EXPECT_GE(runningFor(agent), 2.4) << "the keys came before the agent had settled";
    // A second copy would mean the command was typed twice.
    EXPECT_EQ(screenText(pane).count(QStringLiteral("/config")), 1);
    endShells(panel);
}

} // namespace
} // namespace kestro::test
