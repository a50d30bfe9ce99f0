#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestro;

TEST(Paths, FollowTheXdgVariables) {
    test::TempHome home;
    const QString h = home.path();
    EXPECT_EQ(Paths::supportFolder(), h + "/.local/share/kestro");
    EXPECT_EQ(Paths::spaceAppsFolder(), h + "/.local/share/kestro/Applications");
    EXPECT_EQ(Paths::terminalLayoutFolder(), h + "/.local/share/kestro/Terminals");
    EXPECT_EQ(Paths::appGroupContainer(), h + "/.local/share/kestro/group");
    EXPECT_EQ(Paths::defaultsFolder(), h + "/.config/kestro");

    // Unset or relative variables fall back to the folders under home.
    qputenv("XDG_DATA_HOME", "relative/data");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Paths::supportFolder(), h + "/.local/share/kestro");
    EXPECT_EQ(Paths::defaultsFolder(), h + "/.config/kestro");
    qputenv("XDG_DATA_HOME", QFile::encodeName(h + "/elsewhere/"));
    EXPECT_EQ(Paths::supportFolder(), h + "/elsewhere/kestro");
}

TEST(AtomicFile, ReplacesWholeWithPrivateMode) {
    test::TempHome home;
    const QString path = home.write("data/file.json", "old contents that are longer");
    ASSERT_TRUE(AtomicFile::write(path, "new").ok());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(home.file("data")).entryList(QDir::Files | QDir::Hidden), QStringList({"file.json"}));

    ASSERT_TRUE(AtomicFile::write(path, "shared", 0644).ok());
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
    test::TempHome home;
    const Status missing = AtomicFile::write(home.file("no/such/folder/file"), "x");
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(QStringLiteral("no/such/folder/file")));

    QDir().mkpath(home.file("locked"));
    QFile::setPermissions(home.file("locked"), QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_FALSE(AtomicFile::write(home.file("locked/file"), "x").ok());
        EXPECT_TRUE(QDir(home.file("locked")).isEmpty());
    }
}

// A writer killed half way through leaves the old file and nothing else: the
// file size limit stops the child with SIGXFSZ in the middle of its write.
TEST(AtomicFile, AKilledWriteLeavesNothingBehind) {
    test::TempHome home;
    const QString folder = home.file("project");
    const QString path = home.write("project/notes.txt", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit size {4096, 4096};
        const struct rlimit core {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::setrlimit(RLIMIT_CORE, &core);
        ::signal(SIGXFSZ, SIG_DFL);
        (void)AtomicFile::write(path, QByteArray(1 << 20, 'x'), 0644);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"notes.txt"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old\n");
}

// The next write in a folder removes what killed writes left there, and
// nothing else: not a user's file of a like name, not the temporary of a
// write still under way in this process or another one that runs.
TEST(AtomicFile, ClearsAwayOnlyTheTemporariesOfWritersThatAreGone) {
    test::TempHome home;
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const QString self = QString::number(::getpid());
    const QStringList kept{".notes.txt.kestro-tmp.1.a1b2c3",           // a writer that runs
                           ".notes.txt.kestro-tmp." + self + ".ABC123", // one of ours, under way
                           "notes.txt.kestro-tmp.77.a1b2c3",            // the user's: no leading dot
                           ".kestro-tmp.77.a1b2c3",                     // no file name
                           ".notes.txt.kestro-tmp..a1b2c3",             // no process
                           ".notes.txt.kestro-tmp.0.a1b2c3",
                           ".notes.txt.kestro-tmp.12345678901.a1b2c3",
                           ".notes.txt.kestro-tmp.77.a1b2c",
                           ".notes.txt.kestro-tmp.77.a1-2c3",
                           ".notes.txt.77.a1b2c3"};
    const QString left = ".notes.txt.kestro-tmp." + QString::number(gone) + ".d4e5f6";
    for (const QString& name : kept + QStringList{left})
        home.write("p/" + name, "x");
    for (const QString& name : kept)
        EXPECT_EQ(AtomicFile::isTemporary(name), name.contains(".kestro-tmp.1.") || name.contains(self)) << name.toStdString();
    EXPECT_TRUE(AtomicFile::isTemporary(left));

    ASSERT_TRUE(AtomicFile::write(home.file("p/notes.txt"), "x").ok());
    QStringList expected = kept + QStringList{"notes.txt"};
    expected.sort();
    QStringList found = QDir(home.file("p")).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, expected);
}

// A save that finds the file changed under it puts the changed file back;
// when it cannot (the file went away in between), the changed version is
// kept beside it under a name of its own, which the failure names and no
// later write sweeps away.
TEST(AtomicFile, AChangedFileThatCannotGoBackIsKept) {
    test::TempHome home;
    const QString path = home.write("p/notes.txt", "theirs");
    bool stale = false;
    const Status refused = AtomicFile::replace(path, "ours", 0644, [](int) { return false; }, &stale);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(stale);
    EXPECT_EQ(test::readAll(path), "theirs");

    stale = false;
    const Status lost = AtomicFile::replace(
        path, "ours", 0644,
        [&](int) {
            // Between the swap and putting the old file back, the target goes.
            QFile::remove(path);
            return false;
        },
        &stale);
    EXPECT_FALSE(lost.ok());
    EXPECT_TRUE(stale);
    const QStringList kept = QDir(home.file("p")).entryList({"notes.txt.kestro-kept.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(test::readAll(home.file("p/" + kept[0])), "theirs");
    EXPECT_TRUE(lost.error().contains(kept[0])) << lost.error().toStdString();
    EXPECT_FALSE(AtomicFile::isTemporary(kept[0]));
    ASSERT_TRUE(AtomicFile::write(home.file("p/other.txt"), "x").ok());
    EXPECT_TRUE(QFile::exists(home.file("p/" + kept[0])));
}
