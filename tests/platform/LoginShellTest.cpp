// Which shell is the user's login shell, and how POSIX text runs in it with
// the user's login files read.
#include "platform/LoginShell.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace kestro {
namespace {

TEST(LoginShell, ChoosesTheVariableThenThePasswdEntryThenSh) {
    test::TempHome home;
    const QString notExecutable = home.write(QStringLiteral("not-executable"), "#!/bin/sh\n");
    const QString folder = home.path();
    const QString missing = home.file(QStringLiteral("missing/bash"));
    const struct {
        QString variable, entry, chosen;
    } cases[] = {
        {QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh"), QStringLiteral("/bin/bash")},
        {QString(), QStringLiteral("/bin/zsh"), QStringLiteral("/bin/zsh")},
        // A $SHELL that names no program that can run is passed over.
        {missing, QStringLiteral("/bin/bash"), QStringLiteral("/bin/bash")},
        {notExecutable, QStringLiteral("/bin/bash"), QStringLiteral("/bin/bash")},
        {folder, QStringLiteral("/bin/bash"), QStringLiteral("/bin/bash")},
        {QStringLiteral("bash"), QStringLiteral("/bin/dash"), QStringLiteral("/bin/dash")},
        // Neither: the shell every system has.
        {missing, QString(), QStringLiteral("/bin/sh")},
        {QString(), QStringLiteral("/usr/sbin/nologin-missing"), QStringLiteral("/bin/sh")},
        // An account that may not log in has no shell to lend.
        {QStringLiteral("/usr/sbin/nologin"), QStringLiteral("/bin/false"), QStringLiteral("/bin/sh")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginShell::choose(c.variable, c.entry), c.chosen)
            << c.variable.toStdString() << " / " << c.entry.toStdString();
}

TEST(LoginShell, RunsPosixTextAsALoginShellOfEachFamily) {
    const QString script = QStringLiteral("exec command claude '-p'");
    const LoginShell::Command bash = LoginShell::command(QStringLiteral("/bin/bash"), script);
    EXPECT_EQ(bash.program, QStringLiteral("/bin/bash"));
    EXPECT_EQ(bash.arguments, (QStringList{QStringLiteral("-lc"), script}));
    EXPECT_TRUE(bash.environment.isEmpty());

    // fish and csh hand the text to /bin/sh through a variable the text unsets.
    const LoginShell::Command fish = LoginShell::command(QStringLiteral("/usr/bin/fish"), script);
    EXPECT_EQ(fish.program, QStringLiteral("/usr/bin/fish"));
    EXPECT_EQ(fish.arguments, (QStringList{QStringLiteral("-l"), QStringLiteral("-c"),
                                           QStringLiteral("exec /bin/sh -c \"$KESTRO_LOGIN_SCRIPT\"")}));
    EXPECT_EQ(fish.environment.value(QStringLiteral("KESTRO_LOGIN_SCRIPT")),
              QStringLiteral("unset KESTRO_LOGIN_SCRIPT;") + script);
    const LoginShell::Command tcsh = LoginShell::command(QStringLiteral("/bin/tcsh"), script);
    EXPECT_EQ(tcsh.arguments.value(0), QStringLiteral("-c"));

    // A shell that speaks another language is not given POSIX text.
    const LoginShell::Command nu = LoginShell::command(QStringLiteral("/usr/bin/nu"), script);
    EXPECT_EQ(nu.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(nu.arguments, (QStringList{QStringLiteral("-lc"), script}));

    EXPECT_EQ(LoginShell::loginFiles(QStringLiteral("/bin/bash")),
              QStringLiteral("~/.bash_profile, ~/.bash_login or ~/.profile"));
    EXPECT_EQ(LoginShell::loginFiles(QStringLiteral("/usr/bin/dash")), QStringLiteral("~/.profile"));
    EXPECT_EQ(LoginShell::loginFiles(QStringLiteral("/bin/zsh")), QStringLiteral("~/.zprofile or ~/.zshenv"));
    EXPECT_EQ(LoginShell::loginFiles(QStringLiteral("/usr/bin/nu")), QStringLiteral("~/.profile"));
}

// How a shell that ended in its login files is told: its status, or the
// signal by name (a status of 128 + a signal is not mistaken for one).
TEST(LoginShell, EndedTextNamesTheStatusOrTheSignal) {
    const struct {
        int status;
        int signal;
        const char* how;
    } cases[] = {{1, 0, ", with exit status 1"}, {130, 0, ", with exit status 130"},
                 {128 + SIGSEGV, SIGSEGV, ", by signal SIGSEGV"}, {-1, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(LoginShell::endedText(QStringLiteral("/usr/bin/zsh"), QStringLiteral("at once"), c.status, c.signal,
                                        QStringLiteral("try again")),
                  QStringLiteral("your login shell (zsh) ended at once%1. Something in ~/.zprofile or ~/.zshenv ends "
                                 "the shell; mend that, then try again.")
                      .arg(QString::fromLatin1(c.how)));
}

// Each installed shell of the POSIX family reads the user's login file, so
// the PATH set there finds what is on it.
TEST(LoginShell, TheCommandReadsTheUsersLoginFiles) {
    test::TempHome home;
    const QByteArray line = "PATH=\"$HOME/login-bin:$PATH\"; export PATH\n";
    home.write(QStringLiteral(".profile"), line);
    home.write(QStringLiteral(".zprofile"), line);
    for (const QString& shell : {QStringLiteral("/bin/bash"), QStringLiteral("/bin/sh"), QStringLiteral("/usr/bin/dash"),
                                 QStringLiteral("/bin/zsh")}) {
        if (!QFile::exists(shell)) {
            ADD_FAILURE() << shell.toStdString() << " is not installed";
            continue;
        }
        const LoginShell::Command command =
            LoginShell::command(shell, QStringLiteral("printf '%s' \"${PATH%%:*}\""));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.remove(QStringLiteral("ZDOTDIR"));
        const test::ProcessResult result = test::run(command.program, command.arguments, environment);
        EXPECT_EQ(result.exitCode, 0) << shell.toStdString() << result.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(result.out), home.file(QStringLiteral("login-bin"))) << shell.toStdString();
    }
}

} // namespace
} // namespace kestro
