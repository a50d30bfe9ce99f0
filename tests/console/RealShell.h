#pragma once

#include "console/ConsoleTestSupport.h"
#include "console/QuietPanes.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "support/TestSupport.h"
#include "vt/Terminal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/types.h>

namespace kestro::test {

// How long a test waits for a shell to start, answer or end.
constexpr int kShellWait = 30000;

inline void writeScript(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Whether a process runs (a zombie waiting for its parent does not).
inline bool running(pid_t pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

inline QString bufferText(const TerminalSession& session) { return QString::fromUtf8(session.terminal().normalBufferText()); }

// Quiet console services whose terminal panes run real login shells, with
// views made by `makeView` (none without it).
inline ConsoleServices shellServices(TerminalSession::ViewFactory makeView = {}) {
    ConsoleServices s = quietServices();
    s.makeTerminal = [makeView](PaneKind kind, const QString& directory, const QString& project,
                                const PaneSnapshot* snapshot) -> std::shared_ptr<PaneTerminal> {
        return std::make_shared<TerminalSession>(kind, directory, project,
                                                 snapshot ? std::optional(*snapshot) : std::nullopt, makeView);
    };
    return s;
}

// Ends every shell of a console whose panes are live sessions and waits for
// them, so nothing writes into a temporary home while it is removed. A
// terminal whose session the console lets go meanwhile counts as ended.
inline void endShells(TerminalPanel& panel) {
    QList<QPointer<Terminal>> terminals;
    for (PaneTerminal* terminal : panel.allSessions())
        terminals.append(&static_cast<TerminalSession*>(terminal)->terminal());
    for (PaneTerminal* terminal : panel.allSessions())
        terminal->terminate();
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(terminals.begin(), terminals.end(),
                               [](const QPointer<Terminal>& t) { return !t || t->processId() <= 0; });
        },
        kShellWait));
}

// A temporary home with the user's own start-up files for bash and zsh, which
// put a folder of stub programs on the path, as a user's files would.
class RealShell : public ::testing::Test {
protected:
    void SetUp() override {
        stubs = home.file("stubs");
        const QByteArray path = "PATH=" + QFile::encodeName(stubs) + ":$PATH\nexport PATH\n";
        home.write(".bash_profile", path);
        home.write(".zshrc", path);
        out = home.file("argv.txt");
        guard.set("KESTRO_TEST_OUT", QFile::encodeName(out));
        // The stub agent writes its arguments, one per line.
        writeScript(stubs + "/claude",
                    "#!/bin/sh\n: > \"$KESTRO_TEST_OUT.tmp\"\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$KESTRO_TEST_OUT.tmp\"; done\n"
                    "mv \"$KESTRO_TEST_OUT.tmp\" \"$KESTRO_TEST_OUT\"\n");
    }

    // Ends the shell and waits for it, so nothing writes into the home
    // folder while it is removed.
    void finish(TerminalSession& session) {
        session.terminate();
        EXPECT_TRUE(test::waitFor([&] { return session.terminal().processId() <= 0; }, kShellWait));
    }

    // Waits until the shell runs and has shown something.
    bool waitForShell(TerminalSession& session) {
        return test::waitFor([&] { return session.terminal().processId() > 0 && !bufferText(session).trimmed().isEmpty(); },
                             kShellWait);
    }

    test::TempHome home;
    test::EnvironmentGuard guard;
    QString stubs;
    QString out;
};

} // namespace kestro::test
