#include "vt/PseudoTerminal.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kestro;

namespace {

struct Child {
    PseudoTerminal pty;
    QByteArray output;
    int exitCode = -999;
    int signal = -1;
    Child() {
        pty.onData = [this](const char* b, std::size_t n) { output.append(b, qsizetype(n)); };
        QObject::connect(&pty, &PseudoTerminal::finished, [this](int code, int endSignal) {
            exitCode = code;
            signal = endSignal;
        });
    }
    bool ended(int ms = 20000) { return test::waitFor([this] { return exitCode != -999; }, ms); }
};

bool isReaped(pid_t pid) {
    // Neither running nor a zombie: the id no longer names a child of ours.
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD && !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

TEST(PseudoTerminal, RunsTheProgramWithArgumentZeroEnvironmentAndFolder) {
    QTemporaryDir dir;
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.argv0 = QStringLiteral("-mysh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("echo \"$0|$KESTRO_X|$(pwd)|$(stty size)|$HOME\"; exit 3")};
    o.environment = {QStringLiteral("KESTRO_X=hello"), QStringLiteral("PATH=/usr/bin:/bin")};
    o.workingDirectory = dir.path();
    o.rows = 33;
    o.cols = 77;
    ASSERT_TRUE(run.pty.start(o).ok());
    const pid_t pid = run.pty.pid();
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.output.trimmed(), "-mysh|hello|" + QFile::encodeName(dir.path()) + "|33 77|");
    EXPECT_EQ(run.pty.pid(), 0);
    EXPECT_TRUE(isReaped(pid));
}

TEST(PseudoTerminal, SendsInputAndFollowsTheWindowSize) {
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("read line; echo \"got:$line\"; stty size")};
    ASSERT_TRUE(run.pty.start(o).ok());
    // Written before the shell reads: the terminal keeps it.
    run.pty.setWindowSize(12, 34);
    run.pty.write(QByteArray("typed\n"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(run.output.contains("got:typed")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("12 34")) << run.output.toStdString();
}

// The child leads a session of its own with the terminal as its controlling
// one, and starts with default signal handling even where the app ignores a
// signal: Ctrl+C typed into the terminal interrupts what runs there.
TEST(PseudoTerminal, CtrlCInterruptsTheProgramOnItsControllingTerminal) {
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &before);
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"),
                   QStringLiteral("read -r _ _ _ _ _ sid _ < /proc/$$/stat; [ \"$sid\" -eq $$ ] && echo \"leader on $(tty)\"; "
                                  "sleep 60; echo survived")};
    const bool started = run.pty.start(o).ok();
    ::sigaction(SIGINT, &before, nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(test::waitFor([&] { return run.output.contains("leader on /dev/pts/"); }, 20000)) << run.output.toStdString();
    // A Ctrl+C that comes while the shell is between two commands can be
    // lost to it: typed again until what runs ends.
    ASSERT_TRUE(test::waitFor([&] {
        run.pty.write(QByteArray("\x03"));
        return run.exitCode != -999;
    }, 30000));
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    EXPECT_FALSE(run.output.contains("survived"));
}

TEST(PseudoTerminal, TerminateEndsAProcessThatIgnoresHangupAndTerm) {
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("trap '' HUP TERM; echo ready; while :; do sleep 0.05; done")};
    ASSERT_TRUE(run.pty.start(o).ok());
    ASSERT_TRUE(test::waitFor([&] { return run.output.contains("ready"); }, 20000));
    const pid_t pid = run.pty.pid();
    run.pty.terminate(200);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_TRUE(isReaped(pid));
}

TEST(PseudoTerminal, TerminateEndsAnInteractiveShellWithTheHangup) {
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-i")};
    o.environment = {QStringLiteral("PS1=prompt$ "), QStringLiteral("PATH=/usr/bin:/bin")};
    ASSERT_TRUE(run.pty.start(o).ok());
    ASSERT_TRUE(test::waitFor([&] { return run.output.contains("prompt$"); }, 20000));
    run.pty.terminate(60000); // the grace is never needed
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.exitCode, 128 + SIGHUP);
}

TEST(PseudoTerminal, AProgramThatCannotRunReportsAndEnds) {
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/nonexistent/program");
    ASSERT_TRUE(run.pty.start(o).ok());
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.exitCode, 127);
    EXPECT_TRUE(run.output.contains("cannot run /nonexistent/program")) << run.output.toStdString();
}

TEST(PseudoTerminal, ARunningChildIsEndedAndReapedWhenTheTerminalGoesAway) {
    pid_t pid = 0;
    {
        Child run;
        PseudoTerminal::Options o;
        o.program = QStringLiteral("/bin/sh");
        o.arguments = {QStringLiteral("-c"), QStringLiteral("trap '' HUP; echo ready; while :; do sleep 0.05; done")};
        ASSERT_TRUE(run.pty.start(o).ok());
        ASSERT_TRUE(test::waitFor([&] { return run.output.contains("ready"); }, 20000));
        pid = run.pty.pid();
    }
    EXPECT_TRUE(test::waitFor([&] { return isReaped(pid); }, 20000));
}

TEST(PseudoTerminal, TheFinalKillReachesJobsInGroupsOfTheirOwn) {
    Child run;
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    // A job in a process group of its own that ignores the hang-up, and a
    // leader that ignores it too.
    o.arguments = {QStringLiteral("-c"),
                   QStringLiteral("trap '' HUP; set -m; sh -c 'trap \"\" HUP; while :; do sleep 0.05; done' & echo job=$!; "
                                  "while :; do sleep 0.05; done")};
    ASSERT_TRUE(run.pty.start(o).ok());
    ASSERT_TRUE(test::waitFor([&] { return run.output.contains("job="); }, 20000));
    const int at = run.output.indexOf("job=") + 4;
    const pid_t job = pid_t(run.output.mid(at, run.output.indexOf('\r', at) - at).toInt());
    ASSERT_GT(job, 0);
    run.pty.terminate(200);
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(test::waitFor([&] {
        const QByteArray stat = [&] {
            QFile f(QStringLiteral("/proc/%1/stat").arg(job));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        return stat.isEmpty() || stat.contains(") Z");
    }, 20000));
}

// A shell that ends with the hang-up leaves a job that ignores it (a server,
// a nohup'd build): closing the terminal, ending it, or quitting, each kills
// that job too, after the grace.
TEST(PseudoTerminal, JobsThatIgnoreTheHangupDoNotOutliveTheTerminal) {
    enum class End { terminate, destroy, quit };
    for (const End end : {End::terminate, End::destroy, End::quit}) {
        auto run = std::make_unique<Child>();
        PseudoTerminal::Options o;
        o.program = QStringLiteral("/bin/sh");
        o.arguments = {QStringLiteral("-c"),
                       QStringLiteral("sh -c 'trap \"\" HUP; while :; do sleep 0.05; done' & echo job=$!; wait")};
        ASSERT_TRUE(run->pty.start(o).ok());
        ASSERT_TRUE(test::waitFor([&] { return run->output.contains("job=") && run->output.endsWith('\n'); }, 20000));
        const int at = run->output.indexOf("job=") + 4;
        const pid_t job = pid_t(run->output.mid(at, run->output.indexOf('\r', at) - at).toInt());
        ASSERT_GT(job, 0);
        switch (end) {
        case End::terminate:
            run->pty.terminate(200);
            ASSERT_TRUE(run->ended());
            EXPECT_EQ(run->exitCode, 128 + SIGHUP) << "the shell goes with the hang-up";
            EXPECT_TRUE(test::waitFor([&] { return test::hasEnded(job); }, 20000)) << "after terminate";
            break;
        case End::destroy:
            run.reset();
            EXPECT_TRUE(test::waitFor([&] { return test::hasEnded(job); }, 20000)) << "after the terminal went";
            break;
        case End::quit:
            PseudoTerminal::endAll(200);
            EXPECT_TRUE(test::hasEnded(job)) << "when quitting returns";
            break;
        }
    }
}

namespace {

// Waits for `condition` without running the event loop: the main thread
// takes no output meanwhile.
bool waitWithoutEvents(const std::function<bool()>& condition, int ms = 30000) {
    for (int waited = 0; !condition(); waited += 2) {
        if (waited >= ms)
            return false;
        ::usleep(2000);
    }
    return true;
}

bool isZombie(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z");
}

PseudoTerminal::Options shell(const QString& script) {
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), script};
    return o;
}

QByteArray countedLines(const QByteArray& prefix, int count) {
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += prefix + QByteArray::number(i) + "\r\n";
    return lines;
}

} // namespace

// What the child wrote before it ended and nobody read yet (the main
// thread was busy) is all handed on before its end is reported.
TEST(PseudoTerminal, OutputLeftAtTheEndComesBeforeTheEnd) {
    Child run;
    qsizetype outputAtEnd = -1;
    QObject::connect(&run.pty, &PseudoTerminal::finished, [&] { outputAtEnd = run.output.size(); });
    // Less than the terminal holds (some kilobytes), so the child ends unread.
    ASSERT_TRUE(run.pty.start(shell(QStringLiteral("head -c 6000 /dev/zero | tr '\\0' x; exit 5"))).ok());
    const pid_t pid = run.pty.pid();
    ASSERT_TRUE(waitWithoutEvents([&] { return isZombie(pid); }));
    EXPECT_TRUE(run.output.isEmpty());
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(outputAtEnd, 6000);
    EXPECT_EQ(run.output, QByteArray(6000, 'x'));
    EXPECT_EQ(run.pty.bufferedBytes(), 0u);
}

// Every terminal gets exactly its own output, also while terminals
// flooding it are closed (and their descriptor numbers are taken by new
// terminals at once).
TEST(PseudoTerminal, ManyTerminalsAtOnceWhileFloodingOnesAreClosed) {
    constexpr int kEach = 6, kLines = 20000;
    std::vector<std::unique_ptr<Child>> counting;
    std::vector<QByteArray> prefixes;
    auto startCounting = [&] {
        const QByteArray prefix = "t" + QByteArray::number(counting.size()) + ":";
        counting.push_back(std::make_unique<Child>());
        prefixes.push_back(prefix);
        ASSERT_TRUE(counting.back()
                        ->pty.start(shell(QStringLiteral("seq -f '%1%g' 1 %2").arg(QString::fromLatin1(prefix)).arg(kLines)))
                        .ok());
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<Child>> flooding;
        for (int i = 0; i < kEach; ++i) {
            flooding.push_back(std::make_unique<Child>());
            ASSERT_TRUE(flooding.back()->pty.start(shell(QStringLiteral("exec yes"))).ok());
            startCounting();
        }
        ASSERT_TRUE(test::waitFor([&] {
            return std::all_of(flooding.begin(), flooding.end(), [](const auto& f) { return f->output.size() > 100000; });
        }, 30000));
        flooding.clear();
        for (int i = 0; i < kEach; ++i)
            startCounting();
    }
    for (std::size_t i = 0; i < counting.size(); ++i) {
        ASSERT_TRUE(counting[i]->ended(60000)) << i;
        EXPECT_EQ(counting[i]->output, countedLines(prefixes[i], kLines)) << i;
    }
}

namespace {

// Lets the session of a terminal that went away end only as this process
// exits, after the statics of the model library are gone: this object is
// linked before them, so it is destroyed after them.
struct EndAtExit {
    QByteArray releaseFile;
    pid_t leader = 0;
    ~EndAtExit() {
        if (leader <= 0)
            return;
        // The thread that ends the session is one of ours until it is done.
        const int before = threadCount();
        ::close(::open(releaseFile.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        for (int i = 0; i < 2000 && threadCount() >= before; ++i)
            ::usleep(5000);
        ::unlink(releaseFile.constData());
    }
    static int threadCount() {
        int n = 0;
        if (DIR* tasks = ::opendir("/proc/self/task")) {
            while (const dirent* entry = ::readdir(tasks))
                n += entry->d_name[0] != '.';
            ::closedir(tasks);
        }
        return n;
    }
} g_endAtExit;

} // namespace

TEST(PseudoTerminalExit, DISABLED_ExitWhileASessionIsBeingEnded) {
    const QByteArray release = qgetenv("KESTRO_RELEASE_FILE");
    pid_t leader = 0;
    {
        Child run;
        PseudoTerminal::Options o;
        o.program = QStringLiteral("/bin/sh");
        o.arguments = {QStringLiteral("-c"),
                       QStringLiteral("trap '' HUP; echo ready; while [ ! -e \"$0\" ]; do sleep 0.01; done"),
                       QString::fromLocal8Bit(release)};
        ASSERT_TRUE(run.pty.start(o).ok());
        ASSERT_TRUE(test::waitFor([&] { return run.output.contains("ready"); }, 20000));
        leader = run.pty.pid();
    }
    g_endAtExit.releaseFile = release;
    g_endAtExit.leader = leader;
    std::exit(0);
}

// A terminal closed just before the application quits is still being ended
// in the background as the process exits: that must not touch what exiting
// has torn down.
TEST(PseudoTerminal, QuittingWhileATerminalIsBeingEndedExitsCleanly) {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRO_RELEASE_FILE"), dir.filePath(QStringLiteral("release")));
    const auto child = test::startSelf(QStringLiteral("PseudoTerminalExit.DISABLED_ExitWhileASessionIsBeingEnded"), environment);
    ASSERT_TRUE(child->waitForFinished(60000));
    const QByteArray err = child->readAllStandardError();
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child->exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
}
