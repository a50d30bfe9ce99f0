#include "platform/Bus.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

const QString kRunning = QStringLiteral("com.quillmoor.kestro.space.10c0ffee10c0");
const QString kSecond = QStringLiteral("com.quillmoor.kestro.space.20c0ffee20c0");

struct RuntimeHome : test::TempHome {
    RuntimeHome() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(file("run"))); }
};

// A running instance of the project in a process of its own: it takes the
// lock, serves its name on the bus (when `serves`), says "ready", then is
// busy for `busyMs` (for good when negative) before it serves requests,
// printing a line for each.
class FakeInstance {
public:
    FakeInstance(const QString& project, int busyMs, bool serves) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRO_FAKE_PROJECT", project);
        environment.insert("KESTRO_FAKE_BUSY_MS", QString::number(busyMs));
        environment.insert("KESTRO_FAKE_SERVES", serves ? "1" : "0");
        m_process = test::startSelf("InstanceLockChild.DISABLED_RunningInstance", environment);
    }
    ~FakeInstance() { end(); }

    void end() {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
    bool waitFor(const QByteArray& line) {
        return test::waitFor([&] { return said().contains(line); }, 60000);
    }
    // What it said, a line each, without what the test runner prints.
    QByteArrayList said() {
        m_out += m_process->readAllStandardOutput();
        QByteArrayList lines;
        for (const QByteArray& line : m_out.split('\n'))
            if (line.startsWith("fake: "))
                lines.append(line.mid(6));
        return lines;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_out;
};

Arrival secondStart(const QString& project, const QStringList& urls, std::chrono::milliseconds patience) {
    InstanceLock lock(InstanceLock::keyFor(project, kSecond));
    return arrive(lock, kSecond, urls, patience);
}

} // namespace

TEST(InstanceLock, OneHolderPerProjectReleasedWithItsOwnerOnly) {
    RuntimeHome home;
    QDir().mkpath(home.file("project"));
    QFile::link(home.file("project"), home.file("link to project"));
    const QByteArray key = InstanceLock::keyFor(home.file("project"), kRunning);
    // Two spellings of one folder are one project; the host is keyed apart.
    EXPECT_EQ(InstanceLock::keyFor(home.file("link to project"), kSecond), key);
    EXPECT_EQ(InstanceLock::keyFor(std::nullopt, "com.quillmoor.kestro"), "com.quillmoor.kestro");

    auto first = std::make_unique<InstanceLock>(key);
    ASSERT_EQ(first->take(kRunning), InstanceLock::State::Taken);
    EXPECT_EQ(first->take(kRunning), InstanceLock::State::Taken);
    InstanceLock second(key);
    EXPECT_EQ(second.take(kSecond), InstanceLock::State::HeldElsewhere);
    EXPECT_FALSE(second.isTaken());
    EXPECT_EQ(second.holder(), kRunning);
    InstanceLock other(InstanceLock::keyFor(home.file("elsewhere"), kSecond));
    EXPECT_EQ(other.take(kSecond), InstanceLock::State::Taken);

    // A program the instance started outlives it without keeping the lock.
    QProcess child;
    child.start("sleep", {"600"});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();
    EXPECT_EQ(second.take(kSecond), InstanceLock::State::Taken);
    EXPECT_EQ(InstanceLock(key).holder(), kSecond);
    child.kill();
    child.waitForFinished();
}

TEST(InstanceLockChild, DISABLED_RunningInstance) {
    const QString project = qEnvironmentVariable("KESTRO_FAKE_PROJECT");
    InstanceLock lock(InstanceLock::keyFor(project, kRunning));
    ASSERT_EQ(lock.take(kRunning), InstanceLock::State::Taken);
    InstanceService running(kRunning, project);
    if (qEnvironmentVariable("KESTRO_FAKE_SERVES") == "1") {
        ASSERT_TRUE(running.claim());
    }
    QObject::connect(&running, &InstanceService::openRequested, [](const QStringList& urls) {
        std::printf("fake: open %s\n", qPrintable(urls.join(' ')));
        std::fflush(stdout);
    });
    QObject::connect(&running, &InstanceService::activateRequested, [] {
        std::printf("fake: activate\n");
        std::fflush(stdout);
    });
    std::printf("fake: ready\n");
    std::fflush(stdout);
    const int busy = qEnvironmentVariableIntValue("KESTRO_FAKE_BUSY_MS");
    while (busy < 0)
        QThread::sleep(1);
    QThread::msleep(ulong(busy));
    QCoreApplication::exec();
}

TEST(InstanceLock, ASecondStartWaitsOutABusyInstanceAndHandsOverOnce) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    RuntimeHome home;
    const QString project = home.file("project");
    // Busy for ten seconds, far past one bus call's time-out. The second
    // start reaches it by the name its lock records, not its own.
    FakeInstance running(project, 10000, true);
    ASSERT_TRUE(running.waitFor("ready"));
    const QStringList urls{"file:///tmp/a.txt"};
    EXPECT_EQ(secondStart(project, urls, kHandOverPatience), Arrival::HandedOver);

    // Requests arrive in order: once a later one is in, the handed-over
    // request was delivered once only.
    EXPECT_TRUE(Bus::activate(kRunning, 30000));
    ASSERT_TRUE(running.waitFor("activate"));
    EXPECT_EQ(running.said(), QByteArrayList({"ready", "open file:///tmp/a.txt", "activate"}));
}

TEST(InstanceLock, AStartNeverAnsweredEndsNotRespondingUnlessTheHolderEnds) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    RuntimeHome home;
    const QString project = home.file("project");
    {
        // Holds the lock and its name but never serves a request.
        FakeInstance running(project, -1, true);
        ASSERT_TRUE(running.waitFor("ready"));
        EXPECT_EQ(secondStart(project, {"file:///tmp/a.txt"}, 1500ms), Arrival::NotResponding);
    }
    {
        // Holds the lock but never gets as far as the bus.
        FakeInstance running(project, -1, false);
        ASSERT_TRUE(running.waitFor("ready"));
        EXPECT_EQ(secondStart(project, {}, 1500ms), Arrival::NotResponding);
    }
    {
        // Ends while the second start waits for it: that one runs instead.
        FakeInstance running(project, -1, false);
        ASSERT_TRUE(running.waitFor("ready"));
        QFuture<Arrival> second = QtConcurrent::run([&] { return secondStart(project, {}, kHandOverPatience); });
        running.end();
        ASSERT_TRUE(test::waitFor([&] { return second.isFinished(); }, 60000));
        EXPECT_EQ(second.result(), Arrival::First);
    }
}
