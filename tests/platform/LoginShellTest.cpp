// Which shell is the user's login shell, and how POSIX text runs in it with
// the user's login files read.
#include "platform/LoginShell.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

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
    // Input and output wait on descriptors 3 and 4 while the login files run.
    const QStringList aside{QStringLiteral("-c"), QStringLiteral("exec \"$@\" 3<&0 4>&1 </dev/null >&2"),
                            QStringLiteral("sh")};
    const QString guarded = QStringLiteral("exec 0<&3 1>&4 3<&- 4>&-; ") + script;
    const LoginShell::Command bash = LoginShell::command(QStringLiteral("/bin/bash"), script);
    EXPECT_EQ(bash.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(bash.arguments, (aside + QStringList{QStringLiteral("/bin/bash"), QStringLiteral("-lc"), guarded}));
    EXPECT_EQ(bash.shell, QStringLiteral("/bin/bash"));
    EXPECT_TRUE(bash.environment.isEmpty());

    // fish and csh hand the text to /bin/sh through a variable the text unsets.
    const LoginShell::Command fish = LoginShell::command(QStringLiteral("/usr/bin/fish"), script);
    EXPECT_EQ(fish.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(fish.arguments, (aside + QStringList{QStringLiteral("/usr/bin/fish"), QStringLiteral("-l"),
                                                   QStringLiteral("-c"),
                                                   QStringLiteral("exec /bin/sh -c \"$KESTRO_LOGIN_SCRIPT\"")}));
    EXPECT_EQ(fish.environment.value(QStringLiteral("KESTRO_LOGIN_SCRIPT")),
              QStringLiteral("unset KESTRO_LOGIN_SCRIPT;") + guarded);
    EXPECT_EQ(fish.shell, QStringLiteral("/usr/bin/fish"));
    // csh only tells the environment its start-up file sets; /bin/sh runs
    // the text, which it takes from a variable.
    const LoginShell::Command tcsh = LoginShell::command(QStringLiteral("/bin/tcsh"), script);
    EXPECT_EQ(tcsh.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(tcsh.arguments.value(0), QStringLiteral("-c"));
    EXPECT_EQ(tcsh.arguments.mid(2), (QStringList{QStringLiteral("sh"), QStringLiteral("/bin/tcsh")}));
    EXPECT_EQ(tcsh.environment.value(QStringLiteral("KESTRO_LOGIN_SCRIPT")), script);
    EXPECT_EQ(tcsh.shell, QStringLiteral("/bin/tcsh"));

    // A shell that speaks another language is not given POSIX text.
    const LoginShell::Command nu = LoginShell::command(QStringLiteral("/usr/bin/nu"), script);
    EXPECT_EQ(nu.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(nu.arguments, (aside + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-lc"), guarded}));
    EXPECT_EQ(nu.shell, QStringLiteral("/bin/sh"));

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

// Login files that greet without a line end and read (a question, or
// another shell started in the login shell's place) get nothing of the
// caller's input: all of it goes to the script, and none of it runs as
// commands. What they write goes to standard error, so the script's output
// is its own. The PATH they set applies, and the caller's variables reach
// the script as they were.
TEST(LoginShell, TheLoginFilesNeverReadTheCallersInput) {
    test::TempHome home;
    const QByteArray asks = "printf Welcome\nread -r taken\nPATH=\"$HOME/login-bin:$PATH\"; export PATH\n";
    home.write(QStringLiteral(".profile"), asks);
    home.write(QStringLiteral(".zprofile"), asks);
    home.write(QStringLiteral(".config/fish/config.fish"),
               "printf Welcome\nread taken\nset -gx PATH $HOME/login-bin $PATH\n");
    const QByteArray cshAsks = "printf Welcome\nset taken = $<\nsetenv PATH \"$HOME/login-bin:$PATH\"\n";
    home.write(QStringLiteral(".cshrc"), cshAsks);
    home.write(QStringLiteral(".tcshrc"), cshAsks);
    const QByteArray value = "a 'b' \"c\" $d \\e\nline two ";
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("ZDOTDIR"));
    base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    base.insert(QStringLiteral("KESTRO_TEST_VALUE"), QString::fromUtf8(value));
    const auto run = [&](const QString& shell, const QString& script, const QByteArray& input) {
        const LoginShell::Command command = LoginShell::command(shell, script);
        QProcessEnvironment environment = base;
        for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        return test::run(command.program, command.arguments, environment, 30000, input);
    };
    const QString script = QStringLiteral("printf '%s\\n' \"${PATH%%:*}\" \"$KESTRO_TEST_VALUE\"; cat");
    const QByteArray expected =
        QFile::encodeName(home.file(QStringLiteral("login-bin"))) + '\n' + value + "\nfirst\nsecond\n";
    for (const char* name : {"bash", "sh", "dash", "zsh", "ksh", "mksh", "fish", "tcsh", "csh"}) {
        const QString shell = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (shell.isEmpty()) {
            ADD_FAILURE() << name << " is not installed";
            continue;
        }
        const test::ProcessResult result = run(shell, script, "first\nsecond\n");
        EXPECT_EQ(result.exitCode, 0) << name << result.err.toStdString();
        EXPECT_EQ(result.out, expected) << name << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("Welcome")) << name;
    }

    home.write(QStringLiteral(".profile"), "exec /bin/sh\n");
    const test::ProcessResult result = run(QStringLiteral("/bin/sh"), QStringLiteral("cat"), "touch \"$HOME/ran\"\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ran"))));
}

// A start-up file that ends the shell before the script ends the command
// with the shell's status, and the script never runs.
TEST(LoginShell, AStartUpFileThatEndsTheShellEndsTheCommandWithItsStatus) {
    test::TempHome home;
    home.write(QStringLiteral(".profile"), "exit 3\n");
    home.write(QStringLiteral(".cshrc"), "exec /bin/sh -c 'exit 3'\n");
    home.write(QStringLiteral(".tcshrc"), "exec /bin/sh -c 'exit 3'\n");
    for (const char* name : {"dash", "bash", "tcsh", "csh"}) {
        const QString shell = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (shell.isEmpty()) {
            ADD_FAILURE() << name << " is not installed";
            continue;
        }
        const LoginShell::Command command = LoginShell::command(shell, QStringLiteral("echo ran"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        const test::ProcessResult result = test::run(command.program, command.arguments, environment);
        EXPECT_EQ(result.exitCode, 3) << name << result.err.toStdString();
        EXPECT_EQ(result.out, "") << name;
    }
}

// The PATH the login files set, as folders to look in: only absolute ones
// (".", an empty entry or a relative one would look in whatever folder a
// program runs in), each once, with what the files print kept apart. A
// shell that fails or never ends gives none; one that never ends is killed.
TEST(LoginShell, ReadsTheSearchPathTheLoginFilesSet) {
    test::TempHome home;
    const QString bin = home.file(QStringLiteral("login-bin"));
    home.write(QStringLiteral(".profile"),
               "echo Welcome\nPATH=\"$HOME/login-bin:.::relative/bin:$HOME/login-bin:/usr/bin:/bin\"; export PATH\n");
    EXPECT_EQ(LoginShell::readSearchPath(QStringLiteral("/bin/sh"), std::chrono::seconds(30)),
              (QStringList{bin, QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));

    home.write(QStringLiteral(".profile"), "exit 3\n");
    EXPECT_EQ(LoginShell::readSearchPath(QStringLiteral("/bin/sh"), std::chrono::seconds(30)), std::nullopt);

    const QString started = home.file(QStringLiteral("started"));
    home.write(QStringLiteral(".profile"), "sleep 1000 & echo $! > \"$HOME/started\"; wait\n");
    EXPECT_EQ(LoginShell::readSearchPath(QStringLiteral("/bin/sh"), std::chrono::seconds(3)), std::nullopt);
    QFile pidFile(started);
    if (!pidFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the shell was ended before it started anything (a very busy machine)";
    const pid_t sleeper = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(sleeper, 0);
    // Gone, or a zombie no one has reaped yet.
    const auto ended = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(test::waitFor(ended, 30000)) << "what the login file started lives on";
}

} // namespace
} // namespace kestro
