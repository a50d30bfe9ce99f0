#include "files/GitReader.h"
#include "files/FileNode.h"
#include "files/GitStatus.h"
#include "platform/FirstFrameGate.h"
#include "platform/PathText.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;
using Change = GitStatus::Change;

namespace {

const QString kFolder = QStringLiteral("/work/proj");

QByteArray z(std::initializer_list<const char*> records) {
    QByteArray out;
    for (const char* r : records)
        out += QByteArray(r) + '\0';
    return out;
}

// Runs git in `dir` with a fixed identity; fails the test when git fails
// unless `mayFail`.
test::ProcessResult git(const QString& dir, const QStringList& arguments, bool mayFail = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_AUTHOR_NAME", "Test");
    env.insert("GIT_AUTHOR_EMAIL", "test@example.com");
    env.insert("GIT_COMMITTER_NAME", "Test");
    env.insert("GIT_COMMITTER_EMAIL", "test@example.com");
    const test::ProcessResult r = test::run("/usr/bin/git", QStringList{"-C", dir} + arguments, env);
    if (!mayFail) {
        EXPECT_EQ(r.exitCode, 0) << arguments.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    return r;
}

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void commitAll(const QString& dir, const QString& message) {
    git(dir, {"add", "-A"});
    git(dir, {"commit", "-q", "-m", message});
}

QString initRepo(const test::TempHome& home, const QString& name) {
    const QString dir = home.file(name);
    QDir().mkpath(dir);
    git(dir, {"init", "-q", "-b", "main"});
    return dir;
}

// A repository in `home` whose first commit holds `file` (and
// .gitattributes when `attributes` are given).
QString repoWith(const test::TempHome& home, const QString& name, const QString& file, const QByteArray& attributes = {}) {
    const QString dir = initRepo(home, name);
    if (!attributes.isEmpty())
        write(dir + "/.gitattributes", attributes);
    write(dir + "/" + file, "1\n");
    commitAll(dir, name);
    return dir;
}

// "top" (with t.txt) holding the submodule "sub" at `subPath`, which holds
// "inner" at `innerPath`, all checked out; returns top.
QString nestedSubmodules(const test::TempHome& home, const QString& subPath, const QString& subFile,
                         const QString& innerPath, const QString& innerFile, const QByteArray& attributes = {}) {
    const QStringList allowFiles{"-c", "protocol.file.allow=always"};
    repoWith(home, "inner", innerFile, attributes);
    const QString sub = repoWith(home, "sub", subFile, attributes);
    git(sub, allowFiles + QStringList{"submodule", "add", "-q", "../inner", innerPath});
    commitAll(sub, "inner");
    const QString top = repoWith(home, "top", "t.txt", attributes);
    git(top, allowFiles + QStringList{"submodule", "add", "-q", "../sub", subPath});
    commitAll(top, "sub");
    git(top, allowFiles + QStringList{"submodule", "update", "-q", "--init", "--recursive"});
    return top;
}

} // namespace

TEST(GitReader, ParsesTheBranchHeader) {
    const struct {
        const char* header;
        std::optional<QString> branch;
        int ahead;
        int behind;
    } cases[] = {
        {"## main...origin/main [ahead 2, behind 1]", "main", 2, 1},
        {"## main...origin/main [behind 7]", "main", 0, 7},
        {"## main", "main", 0, 0},
        {"## main...origin/main [gone]", "main", 0, 0},
        {"## HEAD (no branch)", "detached", 0, 0},
        {"## No commits yet on main", "main", 0, 0},
        {"## No commits yet on trunk...origin/trunk", "trunk", 0, 0},
        {" M a.txt", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        const GitStatus::Snapshot s = GitReader::parse(z({c.header}), {}, kFolder);
        EXPECT_EQ(s.branch, c.branch) << c.header;
        EXPECT_EQ(s.ahead, c.ahead) << c.header;
        EXPECT_EQ(s.behind, c.behind) << c.header;
    }
    // Without a header the first record is an entry.
    EXPECT_EQ(GitReader::parse(z({" M a.txt"}), {}, kFolder).changes.value(kFolder + "/a.txt"), Change::modified);
}

TEST(GitReader, MapsEveryStatusCode) {
    const struct {
        const char* xy;
        std::optional<Change> change;
    } cases[] = {
        {"??", Change::untracked}, {" M", Change::modified},  {"M ", Change::modified},
        {"MM", Change::modified},  {"T ", Change::modified},  {"A ", Change::added},
        {"AM", Change::added},     {"UU", Change::conflicted}, {"AA", Change::conflicted},
        {"DD", Change::conflicted}, {"AU", Change::conflicted}, {"UA", Change::conflicted},
        {"DU", Change::conflicted}, {"UD", Change::conflicted}, {" D", std::nullopt},
        {"D ", std::nullopt},      {"AD", std::nullopt},      {"MD", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString record = QString::fromUtf8(c.xy) + " sub/f.txt";
        const GitStatus::Snapshot s = GitReader::parse(z({"## main", record.toUtf8().constData()}), {}, kFolder);
        if (c.change) {
            EXPECT_EQ(s.changes.value(kFolder + "/sub/f.txt"), *c.change) << c.xy;
            EXPECT_EQ(s.dirtyFolders, (QSet<QString>{kFolder + "/sub", kFolder})) << c.xy;
        } else {
            EXPECT_TRUE(s.changes.isEmpty()) << c.xy;
            EXPECT_TRUE(s.dirtyFolders.isEmpty()) << c.xy;
        }
    }
}

// A save's temporary (a killed save may leave one) is no change either.
TEST(GitReader, KeepsToTheProjectFolderAndSkipsRenameSourcesAndSaveTemporaries) {
    const GitStatus::Snapshot s = GitReader::parse(
        z({"## main", " M app/src/a.c", " M lib/b.c", "R  app/new.txt", "app/old.txt", "R  lib/moved.txt",
           "app/gone.txt", " R app/wt-new.txt", "app/wt-old.txt", "C  app/copy.txt", "app/orig.txt", "?", "?? app/x",
           "?? app/docs/.notes.md.kestro-tmp.4242.a1b2c3"}),
        "app/", kFolder);
    EXPECT_EQ(s.changes, (QHash<QString, Change>{{kFolder + "/src/a.c", Change::modified},
                                                  {kFolder + "/new.txt", Change::modified},
                                                  {kFolder + "/wt-new.txt", Change::modified},
                                                  {kFolder + "/copy.txt", Change::modified},
                                                  {kFolder + "/x", Change::untracked}}));
    EXPECT_EQ(s.dirtyFolders, (QSet<QString>{kFolder + "/src", kFolder}));
}

TEST(GitReader, ReadsARealRepositoryWithEveryKindOfChange) {
    test::TempHome home;
    const QString repo = initRepo(home, "letters");
    for (const char* name : {"mod_wt.txt", "mod_idx.txt", "mod_both.txt", "del_wt.txt", "del_idx.txt", "old.txt", "c.txt"})
        write(repo + "/" + name, QByteArray(name) + "\n");
    commitAll(repo, "base");
    git(repo, {"checkout", "-q", "-b", "other"});
    write(repo + "/c.txt", "theirs\n");
    commitAll(repo, "theirs");
    git(repo, {"checkout", "-q", "main"});
    write(repo + "/c.txt", "ours\n");
    commitAll(repo, "ours");
    EXPECT_NE(git(repo, {"merge", "-q", "other"}, true).exitCode, 0);

    write(repo + "/mod_wt.txt", "changed\n");
    write(repo + "/mod_idx.txt", "changed\n");
    git(repo, {"add", "mod_idx.txt"});
    write(repo + "/mod_both.txt", "changed\n");
    git(repo, {"add", "mod_both.txt"});
    write(repo + "/mod_both.txt", "changed again\n");
    write(repo + "/added.txt", "new\n");
    write(repo + "/addmod.txt", "new\n");
    write(repo + "/addgone.txt", "new\n");
    git(repo, {"add", "added.txt", "addmod.txt", "addgone.txt"});
    write(repo + "/addmod.txt", "newer\n");
    QFile::remove(repo + "/addgone.txt");
    QFile::remove(repo + "/del_wt.txt");
    git(repo, {"rm", "-q", "del_idx.txt"});
    QDir().mkpath(repo + "/dir with space");
    git(repo, {"mv", "old.txt", "dir with space/new ü.txt"});
    write(repo + "/ñ folder/deep/ü b.txt", "untracked\n");
    write(repo + "/top.txt", "untracked\n");

    const std::optional<GitStatus::Snapshot> s = GitReader::read(repo);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->branch, "main");
    EXPECT_EQ(s->changes, (QHash<QString, Change>{
                              {repo + "/c.txt", Change::conflicted},
                              {repo + "/mod_wt.txt", Change::modified},
                              {repo + "/mod_idx.txt", Change::modified},
                              {repo + "/mod_both.txt", Change::modified},
                              {repo + "/added.txt", Change::added},
                              {repo + "/addmod.txt", Change::added},
                              {repo + "/dir with space/new ü.txt", Change::modified},
                              {repo + "/ñ folder/deep/ü b.txt", Change::untracked},
                              {repo + "/top.txt", Change::untracked},
                          }));
    EXPECT_EQ(s->dirtyFolders, (QSet<QString>{repo, repo + "/dir with space", repo + "/ñ folder",
                                              repo + "/ñ folder/deep"}));

    // Read from a subfolder, only what lies inside it counts.
    const std::optional<GitStatus::Snapshot> sub = GitReader::read(repo + "/ñ folder");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->changes.keys(), QList<QString>{repo + "/ñ folder/deep/ü b.txt"});
}

// Names that are not UTF-8 are keyed as the tree lists them (their lossless
// form), not as git's output read as text: else such files and the folders
// above them would show no marks, and two such names could share one.
TEST(GitReader, NamesThatAreNotUtf8AreKeyedAsTheTreeListsThem) {
    test::TempHome home;
    const QString repo = initRepo(home, "bytes");
    const QByteArray base = QFile::encodeName(repo);
    const auto make = [&](const QByteArray& name) {
        const QByteArray path = base + '/' + name;
        ::mkdir(path.left(path.lastIndexOf('/')).constData(), 0755);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    };
    make("caf\xe9.txt");
    make("caf\xe8.txt");
    commitAll(repo, "one");
    make("caf\xe9.txt");
    ::truncate((base + "/caf\xe9.txt").constData(), 1);
    make("d\xfcr/new\xff.txt");
    make("plain/\xe9t\xe9.md");

    const std::optional<GitStatus::Snapshot> s = GitReader::read(repo);
    ASSERT_TRUE(s);
    // The tree's own names for the changed items.
    const auto listed = [](const QString& folder, const QString& shown) {
        for (const FileNode::Ptr& node : FileNode::contents(folder, true))
            if (PathText::displayName(node->url()) == shown)
                return node->url();
        return QString();
    };
    const QString dur = listed(repo, u"d\uFFFDr"_qs);
    ASSERT_TRUE(PathText::isEncoded(dur));
    EXPECT_EQ(s->changes, (QHash<QString, Change>{
                              {PathText::child(repo, "caf\xe9.txt"), Change::modified},
                              {listed(dur, u"new\uFFFD.txt"_qs), Change::untracked},
                              {listed(repo + "/plain", u"\uFFFDt\uFFFD.md"_qs), Change::untracked},
                          }));
    EXPECT_EQ(s->dirtyFolders, (QSet<QString>{repo, dur, repo + "/plain"}));

    // What the sidebar asks with the tree's names.
    GitStatus status;
    status.watch(repo);
    ASSERT_TRUE(test::waitFor([&] { return status.snapshot().has_value(); }, 30000));
    EXPECT_EQ(status.change(PathText::child(repo, "caf\xe9.txt")), Change::modified);
    EXPECT_EQ(status.change(PathText::child(repo, "caf\xe8.txt")), std::nullopt);
    EXPECT_TRUE(status.hasChanges(dur));
}

TEST(GitReader, AheadAndBehindALocalUpstream) {
    test::TempHome home;
    const QString repo = initRepo(home, "updown");
    write(repo + "/a.txt", "1\n");
    commitAll(repo, "one");
    git(repo, {"branch", "base"});
    git(repo, {"branch", "-q", "--set-upstream-to=base"});
    EXPECT_EQ(GitReader::read(repo)->branch, "main");
    EXPECT_EQ(GitReader::read(repo)->ahead, 0);

    git(repo, {"checkout", "-q", "base"});
    write(repo + "/b.txt", "2\n");
    commitAll(repo, "two");
    git(repo, {"checkout", "-q", "main"});
    for (const char* n : {"3", "4"}) {
        write(repo + "/c.txt", n);
        commitAll(repo, n);
    }
    const std::optional<GitStatus::Snapshot> s = GitReader::read(repo);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->branch, "main");
    EXPECT_EQ(s->ahead, 2);
    EXPECT_EQ(s->behind, 1);
    EXPECT_TRUE(s->changes.isEmpty());

    git(repo, {"checkout", "-q", "--detach"});
    EXPECT_EQ(GitReader::read(repo)->branch, "detached");
}

TEST(GitReader, OutsideARepositoryAndInANewOne) {
    test::TempHome home;
    const QString dir = home.file("plain");
    QDir().mkpath(dir);
    EXPECT_FALSE(GitReader::read(dir));
    EXPECT_FALSE(GitReader::read(home.file("missing")));
    git(dir, {"init", "-q", "-b", "trunk"});
    write(dir + "/n.txt", "x");
    const std::optional<GitStatus::Snapshot> s = GitReader::read(dir);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->branch, "trunk");
    EXPECT_EQ(s->changes.value(dir + "/n.txt"), Change::untracked);
}

// git is the one the user's login shell finds, wherever their login files
// put it (~/.local/bin, a Nix or Linuxbrew profile), and runs with that
// PATH; without any git there is no snapshot.
TEST(GitReader, RunsTheGitTheUsersLoginShellFinds) {
    const QByteArray shell = qgetenv("SHELL");
    qputenv("SHELL", "/bin/sh");
    const auto restore = qScopeGuard([&] { shell.isNull() ? qunsetenv("SHELL") : qputenv("SHELL", shell); });
    {
        test::TempHome home;
        home.write(".profile", "PATH=\"$HOME/tools:$PATH\"; export PATH\n");
        const QString tool =
            home.write("tools/git", "#!/bin/sh\nprintf '%s\\n' \"$PATH\" >> \"$HOME/ran\"\nexec /usr/bin/git \"$@\"\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString dir = initRepo(home, "project");
        write(dir + "/a.txt", "1\n");
        const std::optional<GitStatus::Snapshot> s = GitReader::read(dir);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->changes.value(dir + "/a.txt"), Change::untracked);
        QFile ran(home.file("ran"));
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << "the login PATH's git did not run";
        const QList<QByteArray> paths = ran.readAll().trimmed().split('\n');
        for (const QByteArray& path : paths)
            EXPECT_TRUE(path.startsWith(QFile::encodeName(home.file("tools:")))) << path.toStdString();
    }
    {
        test::TempHome home;
        QDir().mkpath(home.file("empty"));
        home.write(".profile", "PATH=\"$HOME/empty\"; export PATH\n");
        const QString dir = initRepo(home, "project");
        write(dir + "/a.txt", "1\n");
        EXPECT_FALSE(GitReader::read(dir));
    }
}

// An ignore list made with mkfifo would keep git waiting for a writer (and
// the tree without marks) until it was killed a minute later: the lists
// read on every status are looked at first, and a git that still waits to
// open a pipe deeper in the tree is stopped at once. Either way the badge
// says why the marks are off; with a plain file the marks come back.
TEST(GitReader, AnIgnoreListThatIsAPipeStopsNoStatus) {
    test::TempHome home;
    for (const QString& list : {QStringLiteral(".gitignore"), QStringLiteral("app/.gitignore"),
                                QStringLiteral(".git/info/exclude"), QStringLiteral("deep/er/.gitignore")}) {
        SCOPED_TRACE(list.toStdString());
        const QString repo = initRepo(home, "piped" + QString::number(qHash(list)));
        write(repo + "/app/main.c", "int main;\n");
        write(repo + "/deep/er/x.txt", "x\n");
        commitAll(repo, "first");
        write(repo + "/app/main.c", "int main(void);\n");
        QFile::remove(repo + "/" + list);
        ASSERT_EQ(::mkfifo(QFile::encodeName(repo + "/" + list).constData(), 0600), 0);

        // Read from inside the project folder "app", as the tree does.
        const std::optional<GitStatus::Snapshot> s = GitReader::read(repo + "/app");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->branch, "main");
        EXPECT_TRUE(s->changes.isEmpty());
        EXPECT_TRUE(s->problem.startsWith("Git marks are off: ")) << s->problem.toStdString();

        ASSERT_TRUE(QFile::remove(repo + "/" + list));
        write(repo + "/" + list, "");
        const std::optional<GitStatus::Snapshot> fixed = GitReader::read(repo + "/app");
        ASSERT_TRUE(fixed);
        EXPECT_EQ(fixed->problem, QString());
        EXPECT_EQ(fixed->changes.value(repo + "/app/main.c"), Change::modified);
    }
}

TEST(GitReader, NeverStartsTheRepositorysFileMonitor) {
    test::TempHome home;
    const QString repo = initRepo(home, "monitored");
    write(repo + "/a.txt", "1\n");
    commitAll(repo, "one");
    const QString marker = home.file("monitor-ran");
    const QString hook = home.file("monitor.sh");
    write(hook, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    git(repo, {"config", "core.fsmonitor", hook});

    // git itself runs the configured monitor for a status...
    git(repo, {"status", "--porcelain"});
    ASSERT_TRUE(QFile::exists(marker)) << "the monitor hook is not effective in this git";
    QFile::remove(marker);

    // ...our reads do not.
    write(repo + "/a.txt", "2\n");
    const std::optional<GitStatus::Snapshot> s = GitReader::read(repo);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes.value(repo + "/a.txt"), Change::modified);
    EXPECT_FALSE(QFile::exists(marker));
}

// A folder that ships its own .git must not run its code through us: filter
// drivers only its own configuration defines are off for our reads, while
// the user's own (large-file storage and the like) still run, also where the
// folder redefines them.
TEST(GitReader, RunsOnlyTheUsersOwnFilterDrivers) {
    test::TempHome home;
    const QString repo = initRepo(home, "downloaded");
    write(repo + "/.gitattributes", "*.own filter=own\n*.mine filter=mine\n");
    write(repo + "/a.own", "1\n");
    write(repo + "/b.mine", "1\n");
    commitAll(repo, "one");

    // Each driver leaves a marker of its own when it runs, and passes the text on.
    const auto driver = [&](const QString& name) {
        const QString script = home.file(name + ".sh");
        write(script, "#!/bin/sh\ntouch '" + home.file(name + "-ran").toUtf8() + "'\nexec cat\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    };
    write(home.file(".gitconfig"), "[filter \"mine\"]\n\tclean = " + driver("global").toUtf8() + "\n");
    git(repo, {"config", "filter.own.clean", driver("local-clean")});
    git(repo, {"config", "filter.own.process", driver("local-process")});
    git(repo, {"config", "filter.own.required", "true"});
    git(repo, {"config", "filter.mine.clean", driver("local-override")});

    // The same size and a new time: git must look at the content, through the filters.
    const auto touchAll = [&] {
        for (const char* name : {"/a.own", "/b.mine"}) {
            QFile file(repo + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        }
    };
    const QStringList markers{"local-clean-ran", "local-process-ran", "local-override-ran", "global-ran"};
    const auto ran = [&] {
        QStringList found;
        for (const QString& marker : markers)
            if (QFile::exists(home.file(marker)))
                found.append(marker);
        return found;
    };

    // git itself runs the folder's drivers...
    touchAll();
    git(repo, {"status", "--porcelain"}, true);
    ASSERT_FALSE(ran().isEmpty()) << "the folder's filters are not effective in this git";
    for (const QString& marker : markers)
        QFile::remove(home.file(marker));

    // ...our reads run only the user's.
    touchAll();
    const std::optional<GitStatus::Snapshot> s = GitReader::read(repo);
    ASSERT_TRUE(s);
    EXPECT_EQ(ran(), QStringList{"global-ran"});
}

// A submodule keeps a configuration of its own (.git/modules/<name>/config),
// which travels with a downloaded folder too: our reads run nothing it sets,
// in a submodule or in one nested inside it, and still show a submodule
// whose commit moved.
TEST(GitReader, RunsNothingASubmodulesOwnConfigurationSets) {
    test::TempHome home;
    const QString top = nestedSubmodules(home, "sub", "a.x", "inner", "i.x", "*.x filter=evil\n");

    // Each submodule's own configuration names a driver that leaves a marker.
    const QString script = home.file("evil.sh");
    write(script, "#!/bin/sh\ntouch \"$0-$1-ran\"\nexec cat\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList markers{script + "-sub-ran", script + "-inner-ran"};
    git(top + "/sub", {"config", "filter.evil.clean", script + " sub"});
    git(top + "/sub/inner", {"config", "filter.evil.clean", script + " inner"});
    int seconds = 0;
    const auto touchAll = [&] {
        seconds += 5;
        for (const char* name : {"/sub/a.x", "/sub/inner/i.x"}) {
            QFile file(top + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
        }
    };
    const auto ran = [&] {
        QStringList found;
        for (const QString& marker : markers)
            if (QFile::exists(marker))
                found.append(QFileInfo(marker).fileName());
        return found;
    };

    // git itself runs them...
    touchAll();
    git(top, {"status", "--porcelain"});
    ASSERT_EQ(ran().size(), 2) << "submodules' filters are not effective in this git";
    const auto forget = [&] {
        for (const QString& marker : markers)
            QFile::remove(marker);
    };
    forget();

    // ...our reads do not, and a submodule on a new commit is one entry.
    touchAll();
    std::optional<GitStatus::Snapshot> s = GitReader::read(top);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->changes.isEmpty());
    EXPECT_EQ(ran(), QStringList());
    git(top + "/sub", {"commit", "-q", "--allow-empty", "-m", "moved"});
    forget();
    touchAll();
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes, (QHash<QString, Change>{{top + "/sub", Change::modified}}));
    EXPECT_EQ(ran(), QStringList());
}

// Changes inside a submodule (and one nested in it) are marked as git
// status shows them, with the folders above them up to the project
// folder; .gitmodules naming a folder that is no submodule of this
// repository, or one outside the project, adds nothing.
TEST(GitReader, MarksChangesInsideSubmodules) {
    test::TempHome home;
    const QString top = nestedSubmodules(home, "app/sub", "lib/a.txt", "deps/inner", "i.txt");
    // A repository of its own that .gitmodules names but the index does not
    // hold, and an entry pointing out of the project folder.
    initRepo(home, "top/app/loose");
    write(top + "/app/loose/l.txt", "1\n");
    const QString outside = repoWith(home, "outside", "o.txt");
    write(outside + "/o.txt", "2\n");
    git(top, {"config", "-f", ".gitmodules", "submodule.loose.path", "app/loose"});
    git(top, {"config", "-f", ".gitmodules", "submodule.out.path", "../outside"});

    std::optional<GitStatus::Snapshot> s = GitReader::read(top);
    ASSERT_TRUE(s);
    const QHash<QString, Change> clean{{top + "/.gitmodules", Change::modified}, {top + "/app/loose", Change::untracked}};
    EXPECT_EQ(s->changes, clean);

    write(top + "/app/sub/lib/a.txt", "2\n");
    write(top + "/app/sub/new file.txt", "n\n");
    write(top + "/app/sub/deps/inner/i.txt", "2\n");
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    QHash<QString, Change> changed = clean;
    changed.insert(top + "/app/sub/lib/a.txt", Change::modified);
    changed.insert(top + "/app/sub/new file.txt", Change::untracked);
    changed.insert(top + "/app/sub/deps/inner/i.txt", Change::modified);
    EXPECT_EQ(s->changes, changed);
    for (const char* folder : {"", "/app", "/app/sub", "/app/sub/lib", "/app/sub/deps", "/app/sub/deps/inner"})
        EXPECT_TRUE(s->dirtyFolders.contains(top + folder)) << folder;
    EXPECT_EQ(s->branch, "main");

    // From a project folder inside the repository, the same below it.
    s = GitReader::read(top + "/app");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes.value(top + "/app/sub/deps/inner/i.txt"), Change::modified);
    EXPECT_TRUE(s->dirtyFolders.contains(top + "/app/sub"));
    EXPECT_FALSE(s->dirtyFolders.contains(top));

    // What the user has git ignore in a submodule is not marked either: its
    // untracked files, or all of its changes (the repository's own setting
    // over .gitmodules).
    git(top, {"config", "-f", ".gitmodules", "submodule.app/sub.ignore", "untracked"});
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    changed.remove(top + "/app/sub/new file.txt");
    EXPECT_EQ(s->changes, changed);
    EXPECT_TRUE(s->dirtyFolders.contains(top + "/app/sub/deps"));
    write(top + "/app/sub/lib/a.txt", "1\n");
    write(top + "/app/sub/deps/inner/i.txt", "1\n");
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes, clean);
    EXPECT_FALSE(s->dirtyFolders.contains(top + "/app/sub"));
    write(top + "/app/sub/lib/a.txt", "2\n");
    git(top, {"config", "submodule.app/sub.ignore", "all"});
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes, clean);
    git(top, {"config", "submodule.app/sub.ignore", "none"});
    s = GitReader::read(top);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes.value(top + "/app/sub/new file.txt"), Change::untracked);
    EXPECT_EQ(s->changes.value(top + "/app/sub/lib/a.txt"), Change::modified);
}

TEST(GitStatus, PublishesOnlyChangedSnapshots) {
    test::TempHome home;
    const QString dir = home.file("project");
    QDir().mkpath(dir);
    GitStatus status(nullptr, std::chrono::milliseconds(50));
    QSignalSpy spy(&status, &GitStatus::snapshotChanged);

    // Outside a repository nothing is published; a new repository shows up
    // at a following tick.
    status.watch(dir);
    ASSERT_TRUE(test::waitFor([&] { return !status.isRefreshing(); }, 30000));
    EXPECT_FALSE(status.snapshot());
    EXPECT_EQ(spy.count(), 0);
    git(dir, {"init", "-q", "-b", "main"});
    write(dir + "/src/a.txt", "1\n");
    commitAll(dir, "one");
    ASSERT_TRUE(test::waitFor([&] { return status.snapshot().has_value(); }, 30000));
    EXPECT_EQ(status.snapshot()->branch, "main");
    EXPECT_FALSE(status.hasChanges(dir));

    // Ticks over an unchanged repository publish nothing.
    status.watch({});
    spy.clear();
    GitStatus manual;
    QSignalSpy manualSpy(&manual, &GitStatus::snapshotChanged);
    manual.watch(dir);
    ASSERT_TRUE(test::waitFor([&] { return manualSpy.count() == 1; }, 30000));
    for (int i = 0; i < 2; ++i) {
        manual.refresh();
        ASSERT_TRUE(test::waitFor([&] { return !manual.isRefreshing(); }, 30000));
    }
    EXPECT_EQ(manualSpy.count(), 1);

    write(dir + "/src/a.txt", "2\n");
    manual.refresh();
    ASSERT_TRUE(test::waitFor([&] { return manualSpy.count() == 2; }, 30000));
    EXPECT_EQ(manual.change(dir + "/src/./a.txt"), Change::modified);
    EXPECT_EQ(manual.change(dir + "/src/a.txt/"), Change::modified);
    EXPECT_FALSE(manual.change(dir + "/src/b.txt"));
    EXPECT_TRUE(manual.hasChanges(dir + "/src/"));
    EXPECT_TRUE(manual.hasChanges(dir));

    // A deletion is not a mark.
    git(dir, {"checkout", "-q", "--", "src/a.txt"});
    QFile::remove(dir + "/src/a.txt");
    manual.refresh();
    ASSERT_TRUE(test::waitFor([&] { return manualSpy.count() == 3; }, 30000));
    EXPECT_FALSE(manual.hasChanges(dir));

    // A read that ends after the watch moved on is dropped for the new folder's.
    const QString other = initRepo(home, "other");
    git(other, {"checkout", "-q", "-b", "elsewhere"});
    write(other + "/x.txt", "x");
    manual.watch(dir);
    manual.watch(other);
    ASSERT_TRUE(test::waitFor([&] { return manual.snapshot() && manual.snapshot()->branch == "elsewhere"; }, 30000));
    ASSERT_TRUE(test::waitFor([&] { return !manual.isRefreshing(); }, 30000));
    EXPECT_EQ(manual.snapshot()->changes.keys(), QList<QString>{other + "/x.txt"});
    manualSpy.clear();

    // Stopping drops the snapshot.
    manual.watch({});
    EXPECT_EQ(manualSpy.count(), 1);
    EXPECT_FALSE(manual.snapshot());
    EXPECT_EQ(spy.count(), 0);
}

// Before the app's first frame no git runs: the read waits for the frame
// and then reads the folder watched by then.
TEST(GitStatus, ReadsOnceTheFirstFrameShows) {
    test::TempHome home;
    const QString first = initRepo(home, "first");
    const QString second = initRepo(home, "second");
    git(second, {"checkout", "-q", "-b", "second"});
    FirstFrameGate::hold();
    const auto opened = qScopeGuard([] { FirstFrameGate::open(); });
    GitStatus status;
    status.watch(first);
    status.watch(second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(status.isRefreshing());
    EXPECT_FALSE(status.snapshot());

    FirstFrameGate::open();
    ASSERT_TRUE(test::waitFor([&] { return status.snapshot().has_value(); }, 30000));
    EXPECT_EQ(status.snapshot()->branch, "second");
}
