// The files the composer offers after an "@": the walk, the memory and the
// ranking.
#include "chat/ChatFileIndex.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {
namespace {

const QStringList appTree = {"src/App.c", "src/app/main.c", "docs/Appendix.md"};

TEST(ChatFileIndex, RanksNamesBeforePathsBeforeScatteredLetters) {
    struct Case {
        QString query;
        QStringList expected;
    } cases[] = {
        {"App", {"src/App.c", "docs/Appendix.md", "src/app/main.c"}},
        {"aPP", {"src/App.c", "docs/Appendix.md", "src/app/main.c"}},
        {"amn", {"src/app/main.c"}},
        {"main", {"src/app/main.c"}},
        {"ain.", {"src/app/main.c"}},
        {"zzz", {}},
        {"", {"src/App.c", "src/app/main.c", "docs/Appendix.md"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatFileIndex::matches(c.query, appTree, 8), c.expected) << c.query.toStdString();

    // Shortest first for an empty query, walk order among equals, at most the limit.
    EXPECT_EQ(ChatFileIndex::matches("", {"bb", "a", "c", "dddd"}, 2), (QStringList{"a", "c"}));
    // Equal score: shorter first, then list order.
    EXPECT_EQ(ChatFileIndex::matches("x", {"x2.txt", "x1.txt", "x.c"}, 8), (QStringList{"x.c", "x2.txt", "x1.txt"}));
}

class ChatFileIndexTree : public ::testing::Test {
protected:
    QString write(const QString& relative) { return home.write("project/" + relative, "x"); }
    QString root() const { return home.file("project"); }

    test::TempHome home;
};

TEST_F(ChatFileIndexTree, ListsFilesAndLeavesOutHiddenAndSkippedFolders) {
    for (const QString& path : appTree)
        write(path);
    for (const char* skipped : {"node_modules/x/index.js", ".git/HEAD", "Pods/a.m", "build/out.o", "dist/app.js",
                                "src/__pycache__/m.pyc", ".env", "src/.hidden/secret.c"})
        write(skipped);
    // A link to the folder above is listed as a file and not entered.
    ASSERT_EQ(::symlink("..", QFile::encodeName(root() + "/src/up").constData()), 0);
    // An unreadable folder is passed over.
    write("locked/inner.c");
    ::chmod(QFile::encodeName(root() + "/locked").constData(), 0);
    // A name that is not UTF-8 cannot be written in a message.
    ASSERT_EQ(::close(::creat((QFile::encodeName(root() + "/src/") + "bad\xff.c").constData(), 0644)), 0);

    QStringList listed = ChatFileIndex::list(root(), ChatFileIndex::storedLimit);
    ::chmod(QFile::encodeName(root() + "/locked").constData(), 0755);
    listed.sort();
    QStringList expected = appTree + QStringList{"src/up"};
    if (::geteuid() == 0) // root reads any folder
        expected.append("locked/inner.c");
    expected.sort();
    EXPECT_EQ(listed, expected);
}

TEST_F(ChatFileIndexTree, KeepsTheFirstFilesOfAHugeTreeInWalkOrder) {
    QDir().mkpath(root() + "/a");
    for (int i = 0; i <= ChatFileIndex::storedLimit; ++i)
        ::close(::creat(QFile::encodeName(QStringLiteral("%1/a/f%2").arg(root()).arg(i)).constData(), 0644));
    const QStringList all = ChatFileIndex::list(root(), ChatFileIndex::storedLimit + 10);
    ASSERT_EQ(all.size(), ChatFileIndex::storedLimit + 1);
    EXPECT_EQ(ChatFileIndex::list(root(), ChatFileIndex::storedLimit), all.mid(0, ChatFileIndex::storedLimit));
}

TEST_F(ChatFileIndexTree, ASecondRequestIsAnsweredFromMemory) {
    write("one.txt");
    QObject receiver;
    std::optional<QStringList> first;
    ChatFileIndex::files(root(), &receiver, [&](const QStringList& paths) { first = paths; });
    EXPECT_FALSE(first) << "the walk runs off the main thread";
    ASSERT_TRUE(test::waitFor([&] { return first.has_value(); }, 30000));
    EXPECT_EQ(*first, QStringList{"one.txt"});

    write("two.txt");
    std::optional<QStringList> second;
    ChatFileIndex::files(root(), &receiver, [&](const QStringList& paths) { second = paths; });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, QStringList{"one.txt"});
}

} // namespace
} // namespace kestro
