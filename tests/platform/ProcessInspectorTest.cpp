#include "platform/ProcessInspector.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace kestro {
namespace {

// A shell that stands in a folder and keeps three children alive: two
// sleeps and a copy of sleep whose name holds a space and a parenthesis.
class ShellWithChildren : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        oddName = folder.filePath(QStringLiteral("a) b"));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), oddName));
        QFile::setPermissions(oddName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        shell.setWorkingDirectory(folder.path());
        shell.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"), QStringLiteral("sleep 60 & sleep 61 & './a) b' 62 & wait")});
        ASSERT_TRUE(shell.waitForStarted());
        // A forked child is named after the shell until it runs its program.
        ASSERT_TRUE(test::waitFor([&] { return sortedNames() == expectedNames; }, 20000)) << sortedNames().join(',').toStdString();
    }
    void TearDown() override {
        for (const pid_t child : ProcessInspector::childPIDs(pid()))
            ::kill(child, SIGKILL);
        shell.kill();
        shell.waitForFinished();
    }
    pid_t pid() const { return static_cast<pid_t>(shell.processId()); }
    QStringList sortedNames() const {
        QStringList names = ProcessInspector::childNames(pid());
        names.sort();
        return names;
    }

    const QStringList expectedNames{QStringLiteral("a) b"), QStringLiteral("sleep"), QStringLiteral("sleep")};

    QTemporaryDir folder;
    QString oddName;
    QProcess shell;
};

TEST_F(ShellWithChildren, AgreesWithPgrepAndProcCwd) {
    const test::ProcessResult pgrep = test::run(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(pid())});
    QList<pid_t> expected;
    for (const QByteArray& line : pgrep.out.trimmed().split('\n'))
        expected.append(line.toInt());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ProcessInspector::childPIDs(pid()), expected);
    EXPECT_EQ(ProcessInspector::childPIDsByScan(pid()), expected);

    EXPECT_EQ(ProcessInspector::childNames(pid()).size(), 3);

    const test::ProcessResult readlink =
        test::run(QStringLiteral("readlink"), {QStringLiteral("/proc/%1/cwd").arg(pid())});
    EXPECT_EQ(ProcessInspector::currentDirectory(pid()), QString::fromUtf8(readlink.out.trimmed()));
    EXPECT_EQ(ProcessInspector::currentDirectory(pid()), folder.path());
}

TEST(ProcessInspector, GivesEmptyAnswersForAProcessThatIsNotThere) {
    for (const pid_t pid : {pid_t(999999999), pid_t(-1)}) {
        EXPECT_TRUE(ProcessInspector::childPIDs(pid).isEmpty());
        EXPECT_TRUE(ProcessInspector::childPIDsByScan(pid).isEmpty());
        EXPECT_TRUE(ProcessInspector::childNames(pid).isEmpty());
        EXPECT_EQ(ProcessInspector::currentDirectory(pid), std::nullopt);
    }
}

TEST(ProcessInspector, ListsThisProcessAsItsParentsChild) {
    EXPECT_TRUE(ProcessInspector::childPIDs(::getppid()).contains(::getpid()));
    EXPECT_EQ(ProcessInspector::currentDirectory(::getpid()), QDir::currentPath());
}

} // namespace
} // namespace kestro
