#include "platform/LoginShell.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kestro::LoginShell {

namespace {

const QString kFallback = QStringLiteral("/bin/sh");
// Where a shell of another family finds the script it hands to /bin/sh.
const QString kScriptVariable = QStringLiteral("KESTRO_LOGIN_SCRIPT");

enum class Family { posix, fish, csh, other };

Family family(const QString& shell) {
    static const QStringList posix = {
        QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("rbash"), QStringLiteral("dash"),
        QStringLiteral("zsh"),  QStringLiteral("ksh"),  QStringLiteral("ksh93"), QStringLiteral("mksh"),
        QStringLiteral("lksh"), QStringLiteral("pdksh"), QStringLiteral("oksh"), QStringLiteral("ash"),
        QStringLiteral("yash"), QStringLiteral("posh"),
    };
    const QString name = QFileInfo(shell).fileName();
    if (posix.contains(name))
        return Family::posix;
    if (name == u"fish")
        return Family::fish;
    if (name == u"csh" || name == u"tcsh" || name == u"bsd-csh")
        return Family::csh;
    return Family::other;
}

// Whether `shell` names a program that runs and is a shell: the entries of
// accounts that may not log in name programs that only refuse.
bool runs(const QString& shell) {
    if (shell.isEmpty() || !shell.startsWith(u'/'))
        return false;
    const QFileInfo info(shell);
    return info.isFile() && info.isExecutable() && info.fileName() != u"nologin" && info.fileName() != u"false";
}

QString passwdShell() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return {};
    return QString::fromLocal8Bit(found->pw_shell);
}

} // namespace

QString choose(const QString& variable, const QString& entry) {
    if (runs(variable))
        return variable;
    if (runs(entry))
        return entry;
    return kFallback;
}

QString path() { return choose(qEnvironmentVariable("SHELL"), passwdShell()); }

Command command(const QString& shell, const QString& script) {
    // The login files read from /dev/null and write to standard error: a
    // `read` there would take the caller's first line, a login file that
    // starts another shell (`exec zsh` in ~/.bash_profile) would run the
    // caller's input as commands, and a greeting without a line end would
    // run into the first line of the script's output. Input and output wait
    // on descriptors 3 and 4 until the login files are done, and the script
    // takes them back first thing.
    const QStringList aside{QStringLiteral("-c"), QStringLiteral("exec \"$@\" 3<&0 4>&1 </dev/null >&2"),
                            QStringLiteral("sh")};
    const QString guarded = QStringLiteral("exec 0<&3 1>&4 3<&- 4>&-; ") + script;
    // The script forgets the variable that carried it, so that nothing it
    // starts inherits it.
    const QString handOver = QStringLiteral("exec /bin/sh -c \"$") + kScriptVariable + u'"';
    const auto carried = [](const QString& text) {
        return QMap<QString, QString>{{kScriptVariable, QStringLiteral("unset ") + kScriptVariable + u';' + text}};
    };
    switch (family(shell)) {
    case Family::posix:
        return {kFallback, aside + QStringList{shell, QStringLiteral("-lc"), guarded}, {}, shell};
    case Family::fish:
        return {kFallback, aside + QStringList{shell, QStringLiteral("-l"), QStringLiteral("-c"), handOver},
                carried(guarded), shell};
    case Family::csh: {
        // csh takes "-l" only as its sole flag; without it, it still reads
        // ~/.cshrc (tcsh: ~/.tcshrc), where its users set their path. It
        // closes every descriptor past the standard three as it starts, so
        // it cannot keep the caller's input and output aside for the script.
        // Instead it runs on /dev/null with its output on standard error,
        // only to learn the environment its start-up file sets: the /bin/sh
        // it ends in writes that environment (`export -p`, quoted for sh)
        // into the pipe of the subshell that started it, named through /proc
        // so that neither the start-up file nor what it leaves running ever
        // holds it. The script then runs in that environment alone, with the
        // caller's input and output. The last line the subshell writes is
        // csh's status: without an environment the command ends with it.
        const QString learn =
            QStringLiteral("s=$%1; unset %1\n"
                           "e=$(IFS=' ' read -r p _ </proc/self/stat; "
                           "(\"$1\" -c \"exec /bin/sh -c 'export -p >/proc/$p/fd/1'\") </dev/null >&2; echo \"$?\")\n"
                           "c=${e##*\n}\n"
                           "e=${e%\"$c\"}\n"
                           "[ -n \"$e\" ] || exit \"$c\"\n"
                           "exec /usr/bin/env -i /bin/sh -c \"$e$s\"")
                .arg(kScriptVariable);
        return {kFallback, {QStringLiteral("-c"), learn, QStringLiteral("sh"), shell}, {{kScriptVariable, script}},
                shell};
    }
    case Family::other:
        break;
    }
    return {kFallback, aside + QStringList{kFallback, QStringLiteral("-lc"), guarded}, {}, kFallback};
}

std::optional<QStringList> readSearchPath(const QString& shell, std::chrono::milliseconds timeout) {
    const Command command = LoginShell::command(shell, QStringLiteral("printf '%s' \"$PATH\""));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that a login file that never ends is ended
    // with all it started. Runs between fork and exec: signal-safe calls only.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeout.count())))
        return std::nullopt;
    const QDeadlineTimer deadline(timeout);
    if (!process.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QStringList folders;
    for (const QByteArray& entry : process.readAllStandardOutput().split(':')) {
        const QString folder = QFile::decodeName(entry);
        if (folder.startsWith(u'/') && !folders.contains(folder))
            folders.append(folder);
    }
    if (folders.isEmpty())
        return std::nullopt;
    return folders;
}

QStringList searchPath(std::chrono::seconds maxAge) {
    struct Kept {
        QStringList folders;
        QByteArray shell, home;
        std::chrono::steady_clock::time_point at;
    };
    static std::mutex lock;
    static std::optional<Kept> kept;
    const std::lock_guard guard(lock);
    const QByteArray shell = qgetenv("SHELL");
    const QByteArray home = qgetenv("HOME");
    const auto now = std::chrono::steady_clock::now();
    if (kept && kept->shell == shell && kept->home == home &&
        std::chrono::duration_cast<std::chrono::seconds>(now - kept->at) <= maxAge)
        return kept->folders;
    // A login file that waits on something (a network home, a prompt it
    // does not get) is given a while, not forever.
    constexpr std::chrono::seconds timeout{20};
    std::optional<QStringList> folders = readSearchPath(path(), timeout);
    if (!folders) {
        folders.emplace();
        for (const QString& folder : qEnvironmentVariable("PATH").split(u':'))
            if (folder.startsWith(u'/') && !folders->contains(folder))
                folders->append(folder);
    }
    kept = Kept{*folders, shell, home, now};
    return kept->folders;
}

QString loginFiles(const QString& shell) {
    const QString name = QFileInfo(shell).fileName();
    switch (family(shell)) {
    case Family::posix:
        if (name == u"bash" || name == u"rbash")
            return QStringLiteral("~/.bash_profile, ~/.bash_login or ~/.profile");
        if (name == u"zsh")
            return QStringLiteral("~/.zprofile or ~/.zshenv");
        return QStringLiteral("~/.profile");
    case Family::fish:
        return QStringLiteral("~/.config/fish/config.fish");
    case Family::csh:
        return name == u"tcsh" ? QStringLiteral("~/.tcshrc or ~/.cshrc") : QStringLiteral("~/.cshrc");
    case Family::other:
        break;
    }
    return QStringLiteral("~/.profile");
}

QString endedText(const QString& shell, const QString& when, int exitStatus, int signal, const QString& then) {
    QString how;
    if (signal > 0) {
        const char* abbreviation = ::sigabbrev_np(signal);
        how = abbreviation ? QStringLiteral(", by signal SIG") + QString::fromLatin1(abbreviation)
                           : QStringLiteral(", by signal %1").arg(signal);
    } else if (exitStatus >= 0) {
        how = QStringLiteral(", with exit status %1").arg(exitStatus);
    }
    return QStringLiteral("your login shell (%1) ended %2%3. Something in %4 ends the shell; mend that, then %5.")
        .arg(QFileInfo(shell).fileName(), when, how, loginFiles(shell), then);
}

} // namespace kestro::LoginShell
