#include "console/TerminalSession.h"

#include "attention/ClaudeAttention.h"
#include "attention/StatusLineTap.h"
#include "browser/BrowserBridge.h"
#include "platform/LoginShell.h"
#include "platform/ProcessInspector.h"
#include "spaces/Shared.h"
#include "vt/Terminal.h"
#include "vt/TerminalScreen.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"
#include "RealShell.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace kestro {
namespace {

using namespace test;

constexpr int kLong = kShellWait;

struct ShellCase {
    const char* shell; // null: SHELL unset
    bool bridgeFolder;
};

// The argument zero of a login shell: a hyphen and the shell's name. Without
// $SHELL, the shell of the user's passwd entry runs.
QByteArray argv0(const ShellCase& c) {
    return '-' + QFileInfo(c.shell ? QString::fromLatin1(c.shell) : LoginShell::path()).fileName().toUtf8();
}

class ClaudePane : public RealShell, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ClaudePane, StartsALoginShellAndTypesTheClaudeLineWithArgumentsIntact) {
    const ShellCase c = GetParam();
    if (c.shell)
        guard.set("SHELL", c.shell);
    else
        guard.unset("SHELL");
    // A support folder whose path holds a quote and a space, so the settings
    // path in the line must be quoted; or one that cannot be made.
    guard.set("XDG_DATA_HOME", QFile::encodeName(home.file("it's data")));
    if (!c.bridgeFolder)
        home.write("it's data/kestro", "not a folder");
    home.write(".claude/settings.json", R"({"statusLine":{"command":"echo line"}})");
    // A user who set the command: the first-run check that starting a
    // Claude pane runs leaves it alone.
    EXPECT_TRUE(Shared::defaults().setValue("claudeCommand", "claude --chrome").ok());
    const QString project = home.file("proj 'one' two");
    // A claude shipped in the project folder must never be the one that runs.
    writeScript(project + "/claude", "#!/bin/sh\necho WRONG > \"$KESTRO_TEST_OUT\"\n");

    TerminalSession session(PaneKind::claude, project);
    ASSERT_TRUE(session.claudeSessionID());
    const QString id = session.claudeSessionID()->key();
    EXPECT_EQ(session.paneKey(), id);
    EXPECT_EQ(session.title(), QString::fromUtf8(argv0(c)).mid(1));

    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out); }, kLong)) << bufferText(session).toStdString();
    // Without its support folder the status line is not tapped: a settings
    // file that could not be written must not be named.
    QStringList expected{"--chrome", "--session-id", id};
    if (c.bridgeFolder)
        expected = QStringList{"--chrome", "--settings", StatusLineTap::settingsFile(), "--session-id", id};
    EXPECT_EQ(QString::fromUtf8(readAll(out)).split(u'\n', Qt::SkipEmptyParts), expected)
        << bufferText(session).toStdString();

    const pid_t shell = session.terminal().processId();
    ASSERT_GT(shell, 0);
    // bash reads its login files through the bridge's start-up file, which
    // then puts the bridge's folder first on PATH.
    const QByteArray cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(shell));
    if (argv0(c) == "-bash" && c.bridgeFolder)
        EXPECT_EQ(cmdline, QByteArray("bash\0--rcfile\0", 14) + QFile::encodeName(BrowserBridge::shDirectory()) +
                               QByteArray("/bashrc\0-i\0", 11));
    else
        EXPECT_EQ(cmdline, argv0(c) + '\0' + "-l" + '\0');
    EXPECT_EQ(ProcessInspector::currentDirectory(shell), project);
    const QList<QByteArray> environ = readAll(QStringLiteral("/proc/%1/environ").arg(shell)).split('\0');
    EXPECT_TRUE(environ.contains("KESTRO_PANE=" + id.toUtf8()));
    EXPECT_TRUE(environ.contains("TERM_PROGRAM=Kestro"));
    EXPECT_TRUE(environ.contains("KESTRO_PROJECT=" + QFile::encodeName(project)));
    EXPECT_EQ(std::any_of(environ.begin(), environ.end(), [](const QByteArray& e) { return e.startsWith("KESTRO_BIN="); }),
              c.bridgeFolder);
    finish(session);
}

INSTANTIATE_TEST_SUITE_P(Shells, ClaudePane,
                         ::testing::Values(ShellCase{"/bin/bash", true}, ShellCase{"/bin/zsh", true},
                                           ShellCase{nullptr, true}, ShellCase{"/bin/bash", false}),
                         [](const auto& info) {
                             return std::string(info.param.shell ? info.param.shell + 5 : "Unset") +
                                    (info.param.bridgeFolder ? "" : "NoBridgeFolder");
                         });

// Login files that end in another folder must not start the agent there:
// the pane takes the shell back to its folder first.
TEST_P(ClaudePane, StartsTheAgentInThePaneFolderWhateverTheLoginFilesChangeTo) {
    const ShellCase c = GetParam();
    if (!c.shell)
        GTEST_SKIP() << "one run per shell";
    guard.set("SHELL", c.shell);
    const QString elsewhere = home.file("elsewhere");
    QDir().mkpath(elsewhere);
    home.write(".bash_profile", readAll(home.file(".bash_profile")) + "cd \"$HOME/elsewhere\"\n");
    home.write(".zshrc", readAll(home.file(".zshrc")) + "cd \"$HOME/elsewhere\"\n");
    writeScript(stubs + "/claude",
                "#!/bin/sh\npwd -P > \"$KESTRO_TEST_OUT.tmp\"\nmv \"$KESTRO_TEST_OUT.tmp\" \"$KESTRO_TEST_OUT\"\n");
    const QString project = home.file("proj 'one' two");
    QDir().mkpath(project);

    TerminalSession session(PaneKind::claude, project);
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out); }, kLong)) << bufferText(session).toStdString();
    EXPECT_EQ(QString::fromUtf8(readAll(out)).trimmed(), QFileInfo(project).canonicalFilePath())
        << bufferText(session).toStdString();
    finish(session);
}

class SlowShell : public RealShell {
protected:
    // Makes the login shell one that takes half a second to start, then
    // turns the terminal's echo off, shows a prompt and runs `rest`.
    void useSlowShell(const QByteArray& rest) {
        const QString shell = home.file("slow-shell");
        writeScript(shell, "#!/bin/sh\nsleep 0.5\nstty -echo\nprintf 'ready$ '\n" + rest + "exec sleep 60\n");
        guard.set("SHELL", QFile::encodeName(shell));
    }
};

// A shell echoes what is typed while it starts (the terminal's own echo is
// still on) and then draws it again after its prompt. The claude line waits
// for the prompt, so it shows once.
TEST_F(SlowShell, TheClaudeLineIsTypedAfterThePromptAndShowsOnce) {
    useSlowShell("read line\nprintf '%s\\n' \"$line\"\nprintf 'typed-line-read\\n'\n");
    TerminalSession session(PaneKind::claude, home.path());
    ASSERT_TRUE(test::waitFor([&] { return bufferText(session).contains(QStringLiteral("typed-line-read")); }, kLong))
        << bufferText(session).toStdString();
    EXPECT_EQ(bufferText(session).count(QStringLiteral("--session-id")), 1) << bufferText(session).toStdString();
    finish(session);
}

// Keys typed while the shell still starts neither break the claude line
// nor get lost: the line goes in whole and the keys follow it. The lines
// are written aside and moved into place, so the file never shows up
// before they are in it.
TEST_F(SlowShell, KeysTypedBeforeTheClaudeLineFollowIt) {
    useSlowShell("IFS= read -r line\nIFS= read -r next\n"
                 "printf '%s\\n%s\\n' \"$line\" \"$next\" > \"$KESTRO_TEST_OUT.tmp\"\n"
                 "mv \"$KESTRO_TEST_OUT.tmp\" \"$KESTRO_TEST_OUT\"\n");
    TerminalSession session(PaneKind::claude, home.path());
    session.terminal().send(QByteArrayLiteral("ls "));
    session.terminal().paste(QStringLiteral("-la\n"));
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out); }, kLong)) << bufferText(session).toStdString();
    const QStringList lines = QString::fromUtf8(readAll(out)).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("claude")) &&
                lines[0].endsWith(QStringLiteral("--session-id ") + session.claudeSessionID()->key()))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("ls -la"));
    finish(session);
}

// A login file that asks a question gets the user's answer, not the claude
// line: the line waits for the shell's own prompt (past the usual wait of a
// shell that never pauses), and keys typed meanwhile reach the question.
// Without a question, keys typed before the prompt reach the agent after
// the line. The stub agent writes its arguments and the keys it reads.
TEST_F(RealShell, TheClaudeLineWaitsForThePromptOfAShellWhoseLoginFilesAsk) {
    // It reads as the agent does, key by key: typed ahead into a line
    // editor, the keys come without a line end.
    writeScript(stubs + "/claude", "#!/bin/sh\nstty -icanon\ntyped=$(dd bs=1 count=5 2>/dev/null)\n"
                                   "printf '%s\\n%s\\n' \"$*\" \"$typed\" > \"$KESTRO_TEST_OUT.tmp\"\n"
                                   "mv \"$KESTRO_TEST_OUT.tmp\" \"$KESTRO_TEST_OUT\"\n");
    const QByteArray stubPath = QFile::encodeName(stubs);
    // fish's first start would build completions from the manual pages
    // meanwhile, a busy process in its own group.
    QDir().mkpath(home.file(".local/share/fish/generated_completions"));
    const QByteArray path = "PATH=" + stubPath + ":$PATH; export PATH\n";
    const QByteArray ask = "printf 'Update dotfiles? [y/N] '; read a; printf '%s\\n' \"$a\" > \"$HOME/answer\"\n";
    // A program that asks, for shells whose `read` is not a plain line read.
    const QByteArray askingProgram =
        "sh -c 'printf \"Update dotfiles? [y/N] \"; read a; printf \"%s\\n\" \"$a\" > \"$HOME/answer\"'\n";
    const struct {
        const char* shell;
        const char* loginFile;
        QByteArray text;
    } cases[] = {
        {"bash", ".bash_profile", path + ask},
        {"zsh", ".zshrc", path + ask},
        {"mksh", ".profile", path + ask},
        {"fish", ".config/fish/config.fish", "set -gx PATH " + stubPath + " $PATH\n" + askingProgram},
        {"tcsh", ".tcshrc",
         "setenv PATH \"" + stubPath + ":$PATH\"\nprintf 'Update dotfiles? [y/N] '\nset a = \"$<\"\n"
         "echo \"$a\" > ~/answer\n"},
    };
    for (const auto& c : cases) {
        for (const bool asks : {true, false}) {
            SCOPED_TRACE(std::string(c.shell) + (asks ? " asking" : ""));
            const QString shell = QStandardPaths::findExecutable(QString::fromLatin1(c.shell));
            if (shell.isEmpty()) {
                ADD_FAILURE() << c.shell << " is not installed";
                continue;
            }
            guard.set("SHELL", QFile::encodeName(shell));
            QFile::remove(out);
            QFile::remove(home.file("answer"));
            QByteArray text = c.text;
            if (!asks)
                text.truncate(text.indexOf('\n') + 1);
            home.write(QString::fromLatin1(c.loginFile), text);
            QElapsedTimer since;
            since.start();
            TerminalSession session(PaneKind::claude, home.path());
            if (asks) {
                ASSERT_TRUE(test::waitFor([&] { return bufferText(session).contains(u"[y/N]"); }, kLong))
                    << bufferText(session).toStdString();
                test::waitFor([&] { return since.elapsed() > TerminalSession::kLineWaitMs + 500; }, kLong);
                EXPECT_FALSE(QFile::exists(out));
                EXPECT_FALSE(QFile::exists(home.file("answer")));
                session.send(QStringLiteral("yes\r"));
                ASSERT_TRUE(test::waitFor([&] { return readAll(home.file("answer")).endsWith('\n'); }, kLong))
                    << bufferText(session).toStdString();
                EXPECT_EQ(readAll(home.file("answer")), "yes\n");
                // Typed once the agent runs, the keys are its own.
                ASSERT_TRUE(test::waitFor(
                    [&] { return ProcessInspector::childNames(session.terminal().processId()).contains(u"claude"); },
                    kLong))
                    << bufferText(session).toStdString();
            }
            session.send(QStringLiteral("hello"));
            ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out); }, kLong)) << bufferText(session).toStdString();
            const QStringList lines = QString::fromUtf8(readAll(out)).split(u'\n');
            ASSERT_GE(lines.size(), 2);
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral("--session-id ") + session.claudeSessionID()->key()))
                << lines[0].toStdString();
            EXPECT_EQ(lines[1], QStringLiteral("hello"));
            finish(session);
        }
    }
}

// Whichever login shell the user has, a new pane runs it and what is typed
// reaches it: a shell that refuses how it is started ends at once and takes
// its pane with it.
TEST_F(RealShell, EveryKindOfLoginShellRunsWhatIsTyped) {
    for (const char* name : {"bash", "dash", "zsh", "fish", "tcsh", "csh", "ksh", "mksh", "yash"}) {
        const QString shell = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (shell.isEmpty())
            continue;
        SCOPED_TRACE(name);
        guard.set("SHELL", QFile::encodeName(shell));
        TerminalSession session(PaneKind::shell, home.path(), std::nullopt, std::nullopt);
        int exits = 0;
        session.onExit = [&] { ++exits; };
        session.send(QStringLiteral("echo typed 'here'\n"));
        // The output, after the prompt of a shell that echoes no typed-ahead line.
        const auto ran = [&] {
            const QStringList lines = bufferText(session).split(u'\n');
            return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.endsWith(u"typed here") && !line.contains(u"echo");
            });
        };
        EXPECT_TRUE(test::waitFor(ran, kLong)) << bufferText(session).toStdString();
        EXPECT_EQ(exits, 0);
        finish(session);
    }
}

TEST_F(RealShell, RestoredPaneReplaysSavedTextAsInertTextBelowTheBanner) {
    guard.set("SHELL", "/bin/bash");
    PaneSnapshot saved;
    saved.kind = PaneKind::shell;
    saved.directory = home.file("gone"); // no longer there
    saved.scrollback = QStringLiteral("first line\nsecond \x1b[31mred\x1b]0;evil\x07 text");
    TerminalSession session(PaneKind::shell, home.path(), std::nullopt, saved);
    EXPECT_FALSE(session.claudeSessionID());
    EXPECT_EQ(session.startDirectory(), home.path());
    // The shell's prompt comes below the banner.
    QStringList lines;
    qsizetype first = -1;
    ASSERT_TRUE(test::waitFor(
        [&] {
            lines = bufferText(session).split(u'\n');
            first = lines.indexOf(QStringLiteral("first line"));
            return first >= 0 && !lines.value(first + 3).trimmed().isEmpty();
        },
        kLong))
        << bufferText(session).toStdString();
    EXPECT_EQ(lines.value(first + 1), QStringLiteral("second [31mred]0;evil text"));
    EXPECT_TRUE(lines.value(first + 2).startsWith(QStringLiteral("\u2500\u2500 restored ")));
    EXPECT_TRUE(lines.value(first + 2).endsWith(QStringLiteral(" \u2500\u2500")));
    EXPECT_EQ(session.title(), u"bash");

    // What is saved again holds the old text and no banner.
    ASSERT_TRUE(test::waitFor([&] { return session.scrollbackText().contains("first line"); }, kLong));
    EXPECT_FALSE(session.scrollbackText().contains(QStringLiteral("restored")));
    finish(session);
}

// What a program in the pane copies (OSC 52) lands on the clipboard.
TEST_F(RealShell, WhatAProgramCopiesLandsOnTheClipboard) {
    guard.set("SHELL", "/bin/bash");
    TerminalSession session(PaneKind::shell, home.path());
    ASSERT_TRUE(waitForShell(session));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    session.send(QStringLiteral("printf '\\033]52;c;%s\\007' \"$(printf 'copied \\303\\251' | base64)\"\n"));
    ASSERT_TRUE(test::waitFor([] { return QGuiApplication::clipboard()->text() == u"copied \u00e9"; }, kLong))
        << QGuiApplication::clipboard()->text().toStdString() << "\n" << bufferText(session).toStdString();
    finish(session);
}

TEST_F(RealShell, ARestoredPaneWhoseFolderIsNowAFileStartsInTheProject) {
    guard.set("SHELL", "/bin/bash");
    PaneSnapshot saved;
    saved.kind = PaneKind::shell;
    saved.directory = home.write("was-a-folder", "now a file");
    TerminalSession session(PaneKind::shell, home.path(), std::nullopt, saved);
    EXPECT_EQ(session.startDirectory(), home.path());
    finish(session);
}

TEST_F(RealShell, PaneWithoutSavedTextShowsNoBannerAndReportsTitleAndExit) {
    guard.set("SHELL", "/bin/bash");
    TerminalSession session(PaneKind::shell, home.path(), std::nullopt,
                            PaneSnapshot{PaneKind::shell, std::nullopt, home.path(), QString(), std::nullopt});
    ASSERT_TRUE(waitForShell(session));
    EXPECT_FALSE(bufferText(session).contains(QStringLiteral("restored")));

    QStringList titles;
    QObject::connect(&session, &PaneTerminal::titleChanged, [&] { titles.append(session.title()); });
    session.terminal().send(QStringLiteral("printf '\\033]0;   \\007'; printf '\\033]0; build \\007'\n"));
    ASSERT_TRUE(test::waitFor([&] { return session.title() == u"build"; }, kLong));
    EXPECT_EQ(titles, QStringList{"build"});

    // An exit typed once the shell is past its start ends the pane.
    ASSERT_TRUE(test::waitFor([&] { return session.outlivedStart(); }, kLong));
    const QString mark = home.write(".local/share/kestro/Attention/" + session.paneKey(), "/p\n{}");
    int exits = 0;
    session.onExit = [&] { ++exits; };
    session.terminal().send(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::waitFor([&] { return exits > 0; }, kLong));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(QFile::exists(mark));
}

// The terminal's text with soft line breaks taken out.
QString unwrapped(const TerminalSession& session) { return bufferText(session).remove(u'\n'); }

const QString kEndedInProfile =
    QStringLiteral("Your login shell (bash) ended as it started, with exit status 3. Something in ~/.bash_profile, "
                   "~/.bash_login or ~/.profile ends the shell; mend that, then press Enter to start it again.");

// Opens a shell pane in a tab of its own.
TerminalPanel::PanePtr addShellTab(TerminalPanel& panel) {
    panel.addGroup(PaneKind::shell);
    return panel.groups().value(0)->panes().value(0);
}

// Login files that end the shell leave its pane in place, saying why, with
// what the shell showed and out of the modes it had set. Nothing starts it
// again but Enter, which does so in the same pane, as often as it takes.
TEST_F(RealShell, AShellThatEndsAsItStartsKeepsItsPaneSaysWhyAndStartsAgainOnEnter) {
    guard.set("SHELL", "/bin/bash");
    home.write(".bash_profile", "echo 'profile: giving up'\nprintf '\\033[?1049h\\033[?1000h'\nexit 3\n");
    TerminalPanel panel(home.path(), std::nullopt, shellServices());
    const TerminalPanel::PanePtr pane = addShellTab(panel);
    auto& session = *static_cast<TerminalSession*>(pane->terminal());
    ASSERT_TRUE(test::waitFor([&] { return unwrapped(session).contains(kEndedInProfile); }, kLong))
        << bufferText(session).toStdString();
    EXPECT_LT(bufferText(session).indexOf(u"profile: giving up"), bufferText(session).indexOf(u"Your login shell"));
    EXPECT_EQ(session.terminal().processId(), 0);
    EXPECT_FALSE(session.terminal().screen().altScreen());
    EXPECT_EQ(session.terminal().screen().mouseMode(), TerminalScreen::MouseMode::None);
    ASSERT_EQ(panel.groups().size(), 1);
    EXPECT_EQ(panel.pane(session), pane);
    // The note tells of this shell only: a pane restored from what is saved
    // runs another.
    EXPECT_EQ(session.snapshot().scrollback, u"profile: giving up");

    // Other keys start nothing; a shell killed as it starts is told by its signal.
    home.write(".bash_profile", "kill -SEGV $$\n");
    session.send(QStringLiteral("x\x03"));
    EXPECT_EQ(session.terminal().processId(), 0);
    session.send(QStringLiteral("\r"));
    ASSERT_TRUE(test::waitFor([&] { return unwrapped(session).contains(u"ended as it started, by signal SIGSEGV"); },
                              kLong))
        << bufferText(session).toStdString();
    EXPECT_EQ(session.terminal().processId(), 0);

    home.write(".bash_profile", "echo 'profile: mended'\n");
    session.send(QStringLiteral("\r"));
    ASSERT_TRUE(test::waitFor([&] { return bufferText(session).contains(u"profile: mended"); }, kLong))
        << bufferText(session).toStdString();
    EXPECT_GT(session.terminal().processId(), 0);
    EXPECT_TRUE(session.terminal().screen().cursorVisible());
    EXPECT_TRUE(bufferText(session).contains(u"profile: giving up"));
    session.send(QStringLiteral("echo typed-$((6*7))\r"));
    ASSERT_TRUE(test::waitFor([&] { return bufferText(session).contains(u"typed-42"); }, kLong));
    EXPECT_EQ(panel.pane(session), pane);
    const QString saved = session.snapshot().scrollback.value_or(QString());
    EXPECT_TRUE(saved.contains(u"profile: giving up") && saved.contains(u"typed-42")) << saved.toStdString();
    EXPECT_FALSE(saved.contains(u"login shell")) << saved.toStdString();

    panel.closePane(pane);
    EXPECT_TRUE(panel.groups().isEmpty());
}

// A Claude pane keeps its pane too, and a restored pane its saved text above
// the reason.
TEST_F(RealShell, AClaudeOrRestoredPaneWhoseShellEndsAsItStartsKeepsWhatItHad) {
    guard.set("SHELL", "/bin/bash");
    home.write(".bash_profile", "exit 3\n");
    const PaneSnapshot saved{PaneKind::shell, std::nullopt, home.path(), QStringLiteral("saved one\nsaved two"),
                             std::nullopt};
    for (const auto& [kind, snapshot] : {std::pair{PaneKind::claude, std::optional<PaneSnapshot>()},
                                         std::pair{PaneKind::shell, std::optional(saved)}}) {
        TerminalSession session(kind, home.path(), std::nullopt, snapshot);
        int exits = 0;
        session.onExit = [&] { ++exits; };
        ASSERT_TRUE(test::waitFor([&] { return unwrapped(session).contains(kEndedInProfile); }, kLong))
            << bufferText(session).toStdString();
        EXPECT_EQ(exits, 0);
        const QString text = bufferText(session);
        if (snapshot) {
            const qsizetype kept = text.indexOf(u"saved one\nsaved two");
            EXPECT_TRUE(kept >= 0 && kept < text.indexOf(u"Your login shell")) << text.toStdString();
        }
    }
}

// A Claude pane started again types its line into the new shell.
TEST_F(RealShell, AClaudePaneStartedAgainTypesItsLineAgain) {
    guard.set("SHELL", "/bin/bash");
    const QByteArray mended = readAll(home.file(".bash_profile"));
    home.write(".bash_profile", "exit 3\n");
    TerminalSession session(PaneKind::claude, home.path());
    ASSERT_TRUE(test::waitFor([&] { return session.endedAtStart(); }, kLong)) << bufferText(session).toStdString();
    home.write(".bash_profile", mended);
    session.send(QStringLiteral("\r"));
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out); }, kLong)) << bufferText(session).toStdString();
    EXPECT_TRUE(readAll(out).contains(session.claudeSessionID()->key().toUtf8()));
    finish(session);
}

// A shell that ends by itself once past its start takes its pane away.
TEST_F(RealShell, AShellThatEndsAfterItsStartClosesItsPane) {
    guard.set("SHELL", "/bin/bash");
    home.write(".bash_profile", "IFS= read -r line\nexit 3\n");
    TerminalPanel panel(home.path(), std::nullopt, shellServices());
    const TerminalPanel::PanePtr pane = addShellTab(panel);
    auto& session = *static_cast<TerminalSession*>(pane->terminal());
    ASSERT_TRUE(test::waitFor([&] { return session.outlivedStart(); }, kLong));
    ASSERT_GT(session.terminal().processId(), 0);
    session.send(QStringLiteral("go\n"));
    ASSERT_TRUE(test::waitFor([&] { return panel.groups().isEmpty(); }, kLong)) << bufferText(session).toStdString();
}

// Runs endClaude() to its end, counting the pauses it asks for.
QList<std::chrono::milliseconds> endClaude(TerminalSession& session) {
    QList<std::chrono::milliseconds> pauses;
    session.sleeper = [&pauses](std::chrono::milliseconds d) -> QCoro::Task<> {
        pauses.append(d);
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    QCoro::waitFor(session.endClaude());
    return pauses;
}

class EndClaude : public RealShell {
protected:
    // Starts `program` in the shell and waits until it has written its
    // ready file and runs as the shell's child.
    void start(TerminalSession& session, const QString& program) {
        ASSERT_TRUE(waitForShell(session));
        const QString ready = home.file("ready");
        QFile::remove(ready);
        session.terminal().send(program + " '" + ready + "'\n");
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(ready); }, kLong)) << bufferText(session).toStdString();
        ASSERT_FALSE(ProcessInspector::childPIDs(session.terminal().processId()).isEmpty());
    }
    void expectShellAlive(TerminalSession& session, pid_t shell) {
        EXPECT_EQ(session.terminal().processId(), shell);
        const QString alive = home.file("alive");
        session.terminal().send("echo yes > '" + alive + "'\n");
        EXPECT_TRUE(test::waitFor([&] { return QFile::exists(alive); }, kLong)) << bufferText(session).toStdString();
    }
};

TEST_F(EndClaude, KillsAnAgentThatIgnoresTheTerminationSignalAfterFiftyChecks) {
    writeScript(stubs + "/stubborn",
                "#!/bin/sh\ntrap '' TERM\nsleep 300 &\necho $! > \"$1.child\"\necho > \"$1\"\nwait\nwhile :; do sleep 1; done\n");
    for (const char* shellPath : {"/bin/bash", "/bin/zsh"}) {
        guard.set("SHELL", shellPath);
        TerminalSession session(PaneKind::shell, home.path());
        start(session, "stubborn");
        const pid_t shell = session.terminal().processId();
        const pid_t grandchild = readAll(home.file("ready.child")).trimmed().toInt();
        ASSERT_GT(grandchild, 0);

        const QList<std::chrono::milliseconds> pauses = endClaude(session);
        EXPECT_EQ(pauses, QList<std::chrono::milliseconds>(50, std::chrono::milliseconds(100))) << shellPath;
        EXPECT_TRUE(test::waitFor([&] { return ProcessInspector::childPIDs(shell).isEmpty(); }, kLong)) << shellPath;
        // The agent's own child went with its process group.
        EXPECT_TRUE(test::waitFor([&] { return !running(grandchild); }, kLong)) << shellPath;
        expectShellAlive(session, shell);
        finish(session);
    }
}

TEST_F(EndClaude, ReturnsAsSoonAsAnAgentThatEndsAtOnceIsGone) {
    writeScript(stubs + "/quick", "#!/bin/sh\necho > \"$1\"\nexec sleep 300\n");
    for (const char* shellPath : {"/bin/bash", "/bin/zsh"}) {
        guard.set("SHELL", shellPath);
        TerminalSession session(PaneKind::shell, home.path());
        start(session, "quick");
        const pid_t shell = session.terminal().processId();
        const QList<std::chrono::milliseconds> pauses = endClaude(session);
        EXPECT_LT(pauses.size(), 50) << shellPath;
        EXPECT_TRUE(ProcessInspector::childPIDs(shell).isEmpty()) << shellPath;
        expectShellAlive(session, shell);
        // Nothing runs in the shell now: nothing to wait for, nothing signalled.
        EXPECT_TRUE(endClaude(session).isEmpty());
        expectShellAlive(session, shell);
        finish(session);
    }
}

} // namespace
} // namespace kestro
