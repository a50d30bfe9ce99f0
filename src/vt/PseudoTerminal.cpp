#include "vt/PseudoTerminal.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace kestro {

namespace {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    (void)pid;
    return -1;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int endSignalOf(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

// Calls `visit` with the id and state letter of every process of the
// session `leader` leads (the leader included, also after it has ended),
// jobs the shell put in process groups of their own among them.
template <typename Visit> void forEachInSession(pid_t leader, Visit visit) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        // Not through RegularFile: a file of the kernel's, never a FIFO.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        // After the name in parentheses: state, parent, group, session.
        const char* close = std::strrchr(buffer, ')');
        char state = 0;
        long parent = 0, group = 0, session = 0;
        if (close && std::sscanf(close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4 &&
            session == leader)
            visit(pid_t(pid), state);
    }
    ::closedir(proc);
}

// Sends a signal to every process of the terminal's session. (No process
// id is signalled that /proc does not show in the session: the leader's id
// may be free for reuse once it was reaped and the session is empty.)
void signalSession(pid_t leader, int signal) {
    ::kill(-leader, signal);
    forEachInSession(leader, [signal](pid_t pid, char) { ::kill(pid, signal); });
}

// Whether a process of the session still runs (zombies do not count).
bool sessionRuns(pid_t leader) {
    bool runs = false;
    forEachInSession(leader, [&runs](pid_t, char state) { runs = runs || state != 'Z'; });
    return runs;
}

// The hang-up a closing terminal gives: to the foreground and the shell, and
// a stopped job is woken to take it.
void hangUp(pid_t leader) {
    ::kill(-leader, SIGHUP);
    ::kill(leader, SIGHUP);
    ::kill(-leader, SIGCONT);
}

// Sessions of terminals that went away and are being ended in the
// background; quitting ends them at once. Never destroyed: a thread ending
// one may finish while the process exits and its statics are torn down.
struct Ending {
    std::mutex lock;
    std::set<pid_t> sessions;
};
Ending& ending() {
    static auto* ending = new Ending;
    return *ending;
}

// Every terminal object (main thread only). Never destroyed either, for
// terminals that outlive the statics.
std::set<PseudoTerminal*>& terminals() {
    static auto* terminals = new std::set<PseudoTerminal*>;
    return *terminals;
}

// Waits up to `ms` until no process of `sessions` runs; true when none
// does any more.
bool waitForSessions(const std::vector<pid_t>& sessions, int ms) {
    for (int waited = 0;; waited += 20) {
        bool runs = false;
        for (const pid_t leader : sessions)
            runs = runs || sessionRuns(leader);
        if (!runs)
            return true;
        if (waited >= ms)
            return false;
        ::usleep(20 * 1000);
    }
}

// Ends the session of a terminal that went away, and reaps its leader when
// it is still our child, without holding up the caller: what still runs of
// it after the grace (the leader, or jobs that ignore the hang-up and
// outlived it) is killed.
void endInBackground(pid_t pid, int graceMs, bool reapLeader) {
    {
        std::lock_guard guard(ending().lock);
        ending().sessions.insert(pid);
    }
    std::thread([pid, graceMs, reapLeader] {
        if (!waitForSessions({pid}, graceMs)) {
            signalSession(pid, SIGKILL);
            waitForSessions({pid}, 5000);
        }
        // A signal handler installed without SA_RESTART interrupts the wait;
        // a leader left unreaped would stay a zombie for good.
        if (reapLeader)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        std::lock_guard guard(ending().lock);
        ending().sessions.erase(pid);
    }).detach();
}

// Starts `program` as the leader of a new session whose controlling terminal
// is a new pseudo-terminal, without fork: posix_spawn shares the parent's
// memory until the exec, where a fork makes the kernel copy the page tables
// of this large process and every page it then writes until the child has
// replaced itself (tens of milliseconds per shell on a busy machine). Returns
// the child's pid and the terminal's controlling side, or -1 with errno set;
// on failure nothing is left open.
pid_t spawnOnTerminal(const char* program, char* const argv[], char* const envp[], const char* cwd,
                      const winsize& size, int* masterOut) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    char slave[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave, sizeof slave) != 0
        || ::ioctl(master, TIOCSWINSZ, &size) != 0) {
        const int err = errno;
        ::close(master);
        errno = err;
        return -1;
    }
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The new session leader opens the terminal first, which makes it the
    // session's controlling terminal.
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    if (cwd)
        ::posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, program, &actions, &attr, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (err != 0) {
        ::close(master);
        errno = err;
        return -1;
    }
    *masterOut = master;
    return pid;
}

} // namespace

PseudoTerminal::PseudoTerminal(QObject* parent) : QObject(parent) { terminals().insert(this); }

PseudoTerminal::~PseudoTerminal() {
    terminals().erase(this);
    ReadScheduler::shared().remove(this);
    if (m_pid > 0) {
        hangUp(m_pid);
        endInBackground(m_pid, 2000, true);
    } else if (m_session > 0 && m_killTimer && m_killTimer->isActive()) {
        // Ended on request, but jobs of it may still wait for their kill.
        endInBackground(m_session, m_killTimer->remainingTime(), false);
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    if (m_master >= 0)
        ::close(m_master);
}

Status PseudoTerminal::start(const Options& options) {
    if (m_pid > 0 || m_master >= 0 || m_endCode)
        return Status::failure(QStringLiteral("the terminal already runs a process"));
    if (options.program.isEmpty())
        return Status::failure(QStringLiteral("no program to run"));

    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    const QByteArray program = QFile::encodeName(options.program);
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(options.argv0.isEmpty() ? options.program : options.argv0));
    for (const auto& a : options.arguments)
        argStore.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const auto& e : options.environment)
        envStore.push_back(e.toUtf8());
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char** childEnv = options.environment.isEmpty() ? environ : envp.data();

    QByteArray cwd;
    if (!options.workingDirectory.isEmpty() && QFileInfo(options.workingDirectory).isDir())
        cwd = QFile::encodeName(options.workingDirectory);
    const QByteArray failure = "kestro: cannot run " + program + ": ";

    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::max(options.rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(options.cols, 1));

    int master = -1;
    pid_t pid = spawnOnTerminal(program.constData(), argv.data(), childEnv, cwd.isEmpty() ? nullptr : cwd.constData(),
                                size, &master);
    // What the spawn could not do (a program that does not run, a folder
    // gone meanwhile) the fork below does again and reports on the terminal.
    if (pid < 0)
        pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return Status::failure(QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));

    if (pid == 0) {
        // The child: a fresh session leader on the terminal (forkpty did
        // setsid and made the slave its controlling terminal).
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &dfl, nullptr);
        if (!cwd.isEmpty() && ::chdir(cwd.constData()) != 0) {
            // stay where we are
        }
        ::execve(program.constData(), argv.data(), childEnv);
        const int err = errno;
        const char* reason = std::strerror(err);
        (void)!::write(STDOUT_FILENO, failure.constData(), size_t(failure.size()));
        (void)!::write(STDOUT_FILENO, reason, std::strlen(reason));
        (void)!::write(STDOUT_FILENO, "\r\n", 2);
        ::_exit(127);
    }

    if (m_killTimer && m_killTimer->isActive()) {
        // What is left of the session this object ran before still gets its kill.
        m_killTimer->stop();
        endInBackground(m_session, 0, false);
    }
    m_pid = pid;
    m_session = pid;
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    // Output waiting is read in the shared turns; the notifier rests meanwhile.
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
        m_readNotifier->setEnabled(false);
        ReadScheduler::shared().add(this);
    });
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::flushPending);

    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::childEnded);
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(100);
        connect(m_exitPoll, &QTimer::timeout, this, &PseudoTerminal::childEnded);
        m_exitPoll->start();
    }
    return {};
}

ssize_t PseudoTerminal::readSome(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, size);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // End of output (EIO once no process holds the terminal any more).
        return -1;
    }
}

bool PseudoTerminal::readPiece(std::size_t maxBytes) {
    if (m_endCode) {
        // The child has ended: what it left in the terminal, then its end.
        // (A copy: what is handed on may start another child here.)
        const QByteArray left = m_left;
        const std::size_t taken = m_leftTaken;
        const std::size_t length = std::min(maxBytes, std::size_t(left.size()) - taken);
        m_leftTaken += length;
        if (length > 0 && onData)
            onData(left.constData() + taken, length);
        if (m_leftTaken < std::size_t(m_left.size()))
            return true;
        if (m_endCode)
            reportEnd();
        return false;
    }
    if (m_master < 0)
        return false;
    // Each read is handed on as it comes (a read brings what the line
    // discipline holds, a few kilobytes): meanwhile the kernel moves the
    // next kilobytes in, for the read after.
    static thread_local std::vector<char> piece;
    piece.resize(maxBytes);
    std::size_t length = 0;
    ssize_t n = 0;
    while (length < maxBytes && m_master >= 0 && (n = readSome(piece.data(), maxBytes - length)) > 0) {
        length += std::size_t(n);
        if (onData)
            onData(piece.data(), std::size_t(n));
    }
    if (n > 0)
        return true;
    // Nothing more waiting: the notifier tells when there is; at the end of
    // output it stays off (the end of the child is reported on its own).
    if (n == 0 && m_readNotifier && m_master >= 0)
        m_readNotifier->setEnabled(true);
    return false;
}

void PseudoTerminal::reportEnd() {
    const int code = *m_endCode;
    const int signal = std::exchange(m_endSignal, 0);
    m_endCode.reset();
    m_left.clear();
    m_leftTaken = 0;
    Q_EMIT finished(code, signal);
}

void PseudoTerminal::readLeft() {
    m_left.clear();
    m_leftTaken = 0;
    // On the stack: a buffer kept per thread would be made and cleared for
    // every thread the process starts.
    char buffer[65536];
    // A job left behind may keep writing: a few megabytes at most.
    ssize_t n = 0;
    for (std::size_t left = 1 << 22; left > 0 && m_master >= 0 && (n = readSome(buffer, sizeof buffer)) > 0;) {
        left -= std::min(left, std::size_t(n));
        m_left.append(buffer, qsizetype(n));
    }
}

void PseudoTerminal::write(const char* bytes, std::size_t length) {
    if (m_master < 0 || length == 0)
        return;
    if (m_pending.isEmpty()) {
        while (length > 0) {
            const ssize_t n = ::write(m_master, bytes, length);
            if (n > 0) {
                bytes += n;
                length -= std::size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    if (length > 0) {
        m_pending.append(bytes, qsizetype(length));
        m_writeNotifier->setEnabled(true);
    }
}

void PseudoTerminal::flushPending() {
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), std::size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, qsizetype(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                m_pending.clear();
            break;
        }
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

std::optional<PseudoTerminal::Reader> PseudoTerminal::reader() const {
    if (m_master < 0)
        return std::nullopt;
    // Both are asked of the master side and answer for the child's side.
    const pid_t group = ::tcgetpgrp(m_master);
    termios modes{};
    if (group <= 0 || ::tcgetattr(m_master, &modes) != 0)
        return std::nullopt;
    return Reader{group, (modes.c_lflag & ICANON) != 0, (modes.c_lflag & ECHO) != 0};
}

void PseudoTerminal::setWindowSize(int rows, int cols, int pixelWidth, int pixelHeight) {
    if (m_master < 0)
        return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(cols, 1));
    size.ws_xpixel = static_cast<unsigned short>(std::max(pixelWidth, 0));
    size.ws_ypixel = static_cast<unsigned short>(std::max(pixelHeight, 0));
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PseudoTerminal::terminate(int graceMs) {
    if (m_pid <= 0)
        return;
    hangUp(m_pid);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        // The leader may have gone with the hang-up while a job of its
        // session ignored it: the kill is for the whole session.
        connect(m_killTimer, &QTimer::timeout, this, [this] {
            if (m_session > 0)
                signalSession(m_session, SIGKILL);
        });
    }
    if (!m_killTimer->isActive())
        m_killTimer->start(std::max(graceMs, 0));
}

void PseudoTerminal::childEnded() {
    if (m_pid <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return; // still running (a spurious wake or the poll)
    if (r < 0 && errno == EINTR)
        return;
    const int code = r == m_pid ? exitCodeOf(status) : -1;
    const int signal = r == m_pid ? endSignalOf(status) : 0;

    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    if (m_exitPoll)
        m_exitPoll->stop();
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    m_pid = 0;
    readLeft();
    closeMaster();
    // What the child wrote before it ended goes first, within the turns'
    // budget like the rest: a job left behind can leave megabytes unread.
    m_endCode = code;
    m_endSignal = signal;
    if (bufferedBytes() == 0) {
        ReadScheduler::shared().remove(this);
        reportEnd();
    } else {
        ReadScheduler::shared().add(this);
    }
}

void PseudoTerminal::endAll(int graceMs) {
    std::vector<pid_t> sessions;
    for (PseudoTerminal* terminal : terminals()) {
        if (terminal->m_pid <= 0)
            continue;
        hangUp(terminal->m_pid);
        sessions.push_back(terminal->m_pid);
    }
    {
        std::lock_guard guard(ending().lock);
        sessions.insert(sessions.end(), ending().sessions.begin(), ending().sessions.end());
    }
    for (PseudoTerminal* terminal : terminals()) {
        if (terminal->m_pid <= 0 && terminal->m_killTimer && terminal->m_killTimer->isActive())
            sessions.push_back(terminal->m_session);
    }
    if (sessions.empty() || waitForSessions(sessions, graceMs))
        return;
    for (const pid_t leader : sessions)
        signalSession(leader, SIGKILL);
    if (!waitForSessions(sessions, 5000))
        qCWarning(lcConsole) << "processes of a terminal outlived their kill";
}

void PseudoTerminal::closeMaster() {
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        m_readNotifier->deleteLater();
        m_readNotifier = nullptr;
    }
    if (m_writeNotifier) {
        m_writeNotifier->setEnabled(false);
        m_writeNotifier->deleteLater();
        m_writeNotifier = nullptr;
    }
    m_pending.clear();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace kestro
