/*
 * Checks FileNode against real folders built in a temporary home: order, hidden entries, leaves,
 * path identity, leftovers of killed saves and names that are not UTF-8. A node keeps its first
 * listing, so entries go to disk before children() is asked, and a later state needs a new node.
 * Listings are mostly compared through names(), whose trailing slash on folders lets one string
 * list check order, content and kind together.
 */
#include "files/FileNode.h"
#include "platform/AtomicFile.h"
#include "platform/PathText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kestro;

namespace {

// A missing list and an empty one both come out empty here, so tests that must tell them apart ask
// children() directly.
QStringList names(const std::optional<QList<FileNode::Ptr>>& nodes) {
    QStringList out;
    if (nodes)
        for (const FileNode::Ptr& n : *nodes)
            out << QFileInfo(n->url()).fileName() + (n->isDirectory() ? "/" : "");
    return out;
}

} // namespace

TEST(FileNode, ListsFoldersFirstInNaturalOrder) {
    test::TempHome home;
    const QString root = home.file("p");
    // Plain byte order would fail on these: it puts "file10.txt" before "file2.txt", "Zeta" before
    // "apple.md" and "é.txt" last.
    for (const char* f : {"file10.txt", "file2.txt", "Banana.md", "apple.md", "Zeta", "b10", "B9", "é.txt"})
        home.write(QString("p/") + f, "x");
    for (const char* d : {"src", "Docs", "lib2", "lib10"})
        QDir().mkpath(root + "/" + d);
    home.write("p/Docs/inner.txt", "x");

    FileNode node(root, true, false);
    EXPECT_EQ(names(node.children()),
              (QStringList{"Docs/", "lib2/", "lib10/", "src/", "apple.md", "B9", "b10", "Banana.md", "é.txt",
                           "file2.txt", "file10.txt", "Zeta"}));
    // The listing is kept: removals on disk show only in a new tree.
    QDir(root + "/src").removeRecursively();
    EXPECT_EQ(node.children()->size(), 12);
    // 3 folders left and 8 files make 11; the kept listing above still counts 4 + 8.
    EXPECT_EQ(FileNode(root, true, false).children()->size(), 11);
    // Children of a folder are listed on their own first read.
    const FileNode::Ptr docs = node.children()->first();
    EXPECT_EQ(docs->url(), root + "/Docs");
    EXPECT_EQ(names(docs->children()), QStringList{"inner.txt"});
}

TEST(FileNode, HiddenEntries) {
    test::TempHome home;
    const QString root = home.file("p");
    // .gitignore and .github appear once hidden entries are on; .DS_Store, .build, .swiftpm and
    // .git stay out in both modes.
    for (const char* f : {".DS_Store", ".gitignore", "a.txt", ".build/x", ".swiftpm/x", ".github/w.yml", ".git/HEAD"})
        home.write(QString("p/") + f, "x");
    EXPECT_EQ(names(FileNode(root, true, false).children()), QStringList{"a.txt"});
    const FileNode shown(root, true, true);
    EXPECT_EQ(names(shown.children()), (QStringList{".github/", ".gitignore", "a.txt"}));
    // Children take over the setting, so opening .github goes on showing hidden entries.
    EXPECT_TRUE(shown.children()->first()->showHidden());

    // What a save leaves while it runs, or left when it was killed, is never
    // shown, hidden entries or not; a name that only looks like it is.
    const QString self = QString::number(QCoreApplication::applicationPid());
    // This process's id stands for a save still running; 99999999 is above any process id Linux
    // gives out, so it stands for a dead one. The third name lacks the leading dot and is an
    // ordinary file.
    home.write("p/.a.txt.kestro-tmp." + self + ".Ab12Cd", "x");
    home.write("p/.a.txt.kestro-tmp.99999999.Ab12Cd", "x");
    home.write("p/a.txt.kestro-tmp." + self + ".Ab12Cd", "x");
    EXPECT_EQ(names(FileNode(root, true, true).children()),
              (QStringList{".github/", ".gitignore", "a.txt", "a.txt.kestro-tmp." + self + ".Ab12Cd"}));
    EXPECT_EQ(names(FileNode(root, true, false).children()),
              (QStringList{"a.txt", "a.txt.kestro-tmp." + self + ".Ab12Cd"}));

    const QString only = home.file("only");
    home.write("only/.git/HEAD", "x");
    home.write("only/.DS_Store", "x");
    EXPECT_TRUE(FileNode(only, true, true).children()->isEmpty());
    EXPECT_TRUE(FileNode(only, true, false).children()->isEmpty());
}

TEST(FileNode, FilesLinksAndTroubleAreLeaves) {
    test::TempHome home;
    const QString root = home.file("p");
    home.write("p/real/x.txt", "x");
    home.write("p/Tool.app/Contents/Info.plist", "x");
    home.write("p/pic.png", "x");
    QFile::link(root + "/real", root + "/link");
    QFile::link(root + "/nowhere", root + "/broken");
    // A listing that opened the pipe for reading would wait here for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);

    FileNode node(root, true, false);
    // The link to a folder has no slash and sorts among the files, so the tree cannot loop through
    // links.
    EXPECT_EQ(names(node.children()), (QStringList{"real/", "Tool.app/", "broken", "link", "pic.png", "pipe"}));
    EXPECT_EQ(node.children()->at(1)->symbol(), "folder");
    EXPECT_EQ(node.children()->at(4)->symbol(), "photo");
    // The symbol follows the flag and the name: as a folder Tool.app gets "folder", as a file
    // "app.dashed", whatever the case of its suffix.
    EXPECT_EQ(FileNode(root + "/Tool.APP", false, false).symbol(), "app.dashed");
    EXPECT_EQ(FileNode(root + "/main.swift", false, false).symbol(), "swift");

    // A file has no list at all, while a node made as a folder gets an empty one even if the path
    // is missing or is a file.
    EXPECT_FALSE(FileNode(root + "/pic.png", false, false).children());
    EXPECT_TRUE(FileNode(root + "/missing", true, false).children()->isEmpty());
    EXPECT_TRUE(FileNode(root + "/pic.png", true, false).children()->isEmpty());
}

TEST(FileNode, IdentityIsTheCleanPath) {
    // The two nodes differ in both flags as well, so equality and hash must rest on the cleaned
    // path alone.
    const FileNode a("/tmp/x/./y/", true, false);
    const FileNode b("/tmp/x/y", false, true);
    EXPECT_EQ(a.url(), "/tmp/x/y");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == FileNode("/tmp/x/z", true, false));
}

// A save loop killed at any moment, 150 times: the tree never shows what a
// killed save left, and the next write in the folder clears it away.
TEST(FileNode, SavesKilledAtAnyMomentLeaveNothingInTheTree) {
    test::TempHome home;
    const QString folder = home.file("p");
    const QString path = home.write("p/notes.txt", "0\n");
    for (int round = 0; round < 150; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test runner; only the
        // kill ends it.
        if (child == 0) {
            for (int i = 1;; ++i) {
                // Each version ends in a newline, as does the first content, so the last byte
                // tells a whole file from one cut short.
                const QByteArray text = QByteArray::number(i) + '\n';
                // As the editor saves, then as settings are written.
                bool stale = false;
                (void)AtomicFile::replace(path, text, 0644, [](int fd) { return fd >= 0; }, &stale);
                (void)AtomicFile::write(path, text, 0644);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(500, 15000)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the old writer is gone before the next round starts another on the
        // same path.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    // Hidden entries are on, so a leftover cannot pass merely for having a leading dot.
    EXPECT_EQ(names(FileNode(folder, true, true).children()), QStringList{"notes.txt"});
    QFile notes(path);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_TRUE(notes.readAll().endsWith('\n'));

    ASSERT_TRUE(AtomicFile::write(home.file("p/other.txt"), "x").ok());
    // Read through QDir, because FileNode would leave out the very leftovers this looks for.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"notes.txt", "other.txt"}));
}

// Qt leaves names that are not UTF-8 out of its listings; the tree lists
// them by their bytes and shows them with a replacement character.
TEST(FileNode, ListsNamesThatAreNotUtf8) {
    test::TempHome home;
    const QByteArray root = QFile::encodeName(home.file("p"));
    QDir().mkpath(home.file("p"));
    for (const QByteArray& folder : {root + "/d\xe9r", root + "/src"})
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    for (const QByteArray& file : {root + "/caf\xe9.txt", root + "/.h\xe9", root + "/a.txt", root + "/d\xe9r/in.txt"}) {
        // Created from raw bytes: a lone \xe9 is not valid UTF-8 and would be lost on the way
        // through ordinary text.
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << file.constData();
        ::close(fd);
    }

    const auto shown = [](const FileNode::Ptr& n) {
        return PathText::displayName(n->url()) + (n->isDirectory() ? "/" : "");
    };
    const QList<FileNode::Ptr> nodes = *FileNode(home.file("p"), true, false).children();
    QStringList listed;
    for (const FileNode::Ptr& n : nodes)
        listed << shown(n);
    EXPECT_EQ(listed, (QStringList{u"d\uFFFDr/"_qs, "src/", "a.txt", u"caf\uFFFD.txt"_qs}));
    // Each stands for its own bytes, and a folder so named lists its items.
    EXPECT_EQ(PathText::bytes(nodes[3]->url()), root + "/caf\xe9.txt");
    ASSERT_TRUE(nodes[0]->children());
    ASSERT_EQ(nodes[0]->children()->size(), 1);
    // The odd byte sits in the parent's name here, so it must survive being joined with the
    // child's.
    EXPECT_EQ(PathText::bytes(nodes[0]->children()->first()->url()), root + "/d\xe9r/in.txt");
    // A hidden one only when hidden items are shown.
    EXPECT_EQ(FileNode(home.file("p"), true, true).children()->size(), 5);
}
