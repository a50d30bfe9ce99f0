/*
 * Checks appendWhole under two processes writing to one file at once, and on a path whose folder
 * does not exist. Whole lines in the file, not their order, are what counts.
 */
#include "platform/AppendFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace kestro;

TEST(AppendFile, ProcessesAppendingAtOnceLoseNoLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.log"));
    constexpr int kLines = 1000;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // The child leaves through _exit, so it never returns into the test runner or deletes the
        // temporary folder it shares with its parent.
        if (children[child] == 0) {
            const QByteArray tail = QByteArray(100, char('a' + child)) + '\n';
            bool ok = true;
            for (int i = 0; i < kLines; ++i)
                ok = appendWhole(path, QByteArray::number(child) + ' ' + tail) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting at newlines leaves an empty piece after the last one, so 2000 lines give 2001
    // pieces.
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    int counts[2] = {0, 0};
    for (int i = 0; i < 2 * kLines; ++i) {
        const QByteArray& line = lines[i];
        // One digit, one space and 100 letters make 102 bytes; a torn or mixed line would fail
        // here or below.
        ASSERT_EQ(line.size(), 102) << i;
        const int child = line[0] - '0';
        ASSERT_TRUE(child == 0 || child == 1) << i;
        EXPECT_EQ(line.mid(2), QByteArray(100, char('a' + child))) << i;
        ++counts[child];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST(AppendFile, AFolderThatIsMissingFails) {
    QTemporaryDir dir;
    EXPECT_FALSE(appendWhole(dir.filePath(QStringLiteral("no/such/folder.log")), "x\n"));
}
