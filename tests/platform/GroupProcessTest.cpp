#include "platform/GroupProcess.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace kestro {
namespace {

// Whether `pid` names a process that has not ended (a zombie has).
bool runs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// A program that starts a helper in a session of its own, as an agent runs
// its tools, and ends it only when it is itself asked to end (or ignores
// that request, with `ignoreTerm`). The helper's id goes to a file.
class GroupProcessTest : public ::testing::Test {
protected:
    std::unique_ptr<GroupProcess> start(bool ignoreTerm = false) {
        auto process = std::make_unique<GroupProcess>();
        const QString onTerm = ignoreTerm ? QStringLiteral("trap '' TERM; ") : QStringLiteral("trap 'kill $h; exit 0' TERM; ");
        process->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("setsid sleep 300 & h=$!; echo $h > '%1'; %2"
                                                             "while :; do sleep 0.1; done")
                                                  .arg(helperFile, onTerm)});
        EXPECT_TRUE(process->waitForStarted(30000));
        EXPECT_TRUE(test::waitFor([&] { return helper() > 0; }, 30000));
        return process;
    }
    qint64 helper() const {
        QFile file(helperFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
    void TearDown() override {
        if (runs(helper()))
            ::kill(pid_t(helper()), SIGKILL);
    }

    QTemporaryDir folder;
    QString helperFile = folder.filePath(QStringLiteral("helper"));
};

// A program let go of gets the time to end its helper; dropping it killed
// it at once and left the helper running.
TEST_F(GroupProcessTest, AProcessLetGoOfEndsWhatItStarted) {
    std::unique_ptr<GroupProcess> process = start();
    const qint64 pid = process->processId();
    GroupProcess::endLater(process.release(), 30000);
    EXPECT_TRUE(test::waitFor([&] { return !runs(pid) && !runs(helper()); }, 30000));
}

// One that ignores the request is killed after the grace.
TEST_F(GroupProcessTest, AProcessLetGoOfIsKilledAfterTheGrace) {
    std::unique_ptr<GroupProcess> process = start(true);
    const qint64 pid = process->processId();
    GroupProcess::endLater(process.release(), 200);
    EXPECT_TRUE(test::waitFor([&] { return !runs(pid); }, 30000));
}

// Quitting ends every group the same way, without the event loop: the
// call returns once they are reaped.
TEST_F(GroupProcessTest, EndAllEndsEveryGroupAndWaits) {
    std::unique_ptr<GroupProcess> tidy = start();
    GroupProcess::endAll(30000);
    EXPECT_FALSE(tidy->isRunning());
    EXPECT_TRUE(test::waitFor([&] { return !runs(helper()); }, 30000));

    std::unique_ptr<GroupProcess> stubborn = start(true);
    GroupProcess::endAll(200);
    EXPECT_FALSE(stubborn->isRunning());
}

} // namespace
} // namespace kestro
