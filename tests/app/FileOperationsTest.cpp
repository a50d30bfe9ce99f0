#include "AnsweringWorkspace.h"
#include "files/EditorDocument.h"
#include "spaces/SessionStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestro;

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using AnsweringProject = test::AnsweringWorkspace;

// A link's own text, as it was written.
QString linkText(const QString& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString("<no link>") : QFile::decodeName(QByteArray(buffer, n));
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Waits for the copies being made to be done.
bool duplicated(const Workspace& w) {
    return test::waitFor([&] { return !w.isDuplicating(); }, 60000);
}

} // namespace

TEST(FileOperations, DuplicateTakesTheFirstFreeCopyName) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    p.file("notes.md", "on disk\n");
    p.file("archive.tar.gz", "gz");
    p.file(".bashrc", "rc");
    p.file("src/app.js", "app");
    p.file("Makefile", "all:");

    w.openFile(p.folder + "/notes.md");
    w.openTabs().documents().first()->setText("unsaved edits\n");

    const struct {
        const char* item;
        QStringList copies;
    } cases[] = {
        {"notes.md", {"notes copy.md", "notes copy 2.md", "notes copy 3.md"}},
        {"archive.tar.gz", {"archive.tar copy.gz"}},
        {".bashrc", {".bashrc copy"}},
        {"Makefile", {"Makefile copy"}},
        {"src", {"src copy", "src copy 2"}},
    };
    for (const auto& c : cases) {
        for (const QString& copy : c.copies) {
            w.duplicate(p.folder + "/" + c.item);
            ASSERT_TRUE(duplicated(w));
            EXPECT_TRUE(QFileInfo::exists(p.folder + "/" + copy)) << c.item << " -> " << copy.toStdString();
        }
    }
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();
    // The copy holds what is on disk, not the tab's edits; it is not opened.
    EXPECT_EQ(contentOf(p.folder + "/notes copy.md"), "on disk\n");
    EXPECT_EQ(contentOf(p.folder + "/src copy 2/app.js"), "app");
    EXPECT_EQ(AnsweringProject::openNames(w), QStringList({"notes.md"}));
    EXPECT_EQ(w.openTabs().documents().first()->text(), "unsaved edits\n");
}

// A sparse file (a disk image, a database) is copied with its holes: the
// copy takes no more room than the original.
TEST(FileOperations, DuplicateKeepsTheHolesOfASparseFile) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString image = p.file("disk.img", "head");
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(256 << 20));
        ASSERT_EQ(file.write("tail"), 4);
    }
    w.duplicate(image);
    EXPECT_TRUE(w.isDuplicating()) << "the copy is made off the main thread";
    ASSERT_TRUE(duplicated(w));
    const QString copy = p.folder + "/disk copy.img";
    EXPECT_EQ(QFileInfo(copy).size(), (256 << 20) + 4);
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), "head");
    ASSERT_TRUE(file.seek(256 << 20));
    EXPECT_EQ(file.read(4), "tail");
    struct stat original {}, copied {};
    ASSERT_EQ(::stat(QFile::encodeName(image).constData(), &original), 0);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &copied), 0);
    EXPECT_LE(copied.st_blocks, original.st_blocks + 64);
}

TEST(FileOperations, DuplicateCopiesLinksAsLinksAndNeverLeavesTheTree) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString outside = p.home.write("outside/secret.txt", "secret");
    p.file("dir/inner.txt", "inner");
    ASSERT_TRUE(QFile::link(outside, p.folder + "/dir/to-secret"));
    ASSERT_TRUE(QFile::link(p.home.file("outside"), p.folder + "/dir/to-outside"));
    ASSERT_TRUE(QFile::link("inner.txt", p.folder + "/dir/relative"));
    ASSERT_TRUE(QFile::link(p.home.file("nowhere"), p.folder + "/dangling"));

    w.duplicate(p.folder + "/dir");
    w.duplicate(p.folder + "/dangling");
    ASSERT_TRUE(duplicated(w));
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();

    const QString copy = p.folder + "/dir copy";
    EXPECT_EQ(entries(copy), QStringList({"inner.txt", "relative", "to-outside", "to-secret"}));
    for (const QString& link : QStringList{"to-secret", "to-outside", "relative"}) {
        EXPECT_TRUE(QFileInfo(copy + "/" + link).isSymLink()) << link.toStdString();
        EXPECT_EQ(linkText(copy + "/" + link), linkText(p.folder + "/dir/" + link)) << link.toStdString();
    }
    EXPECT_EQ(linkText(p.folder + "/dangling copy"), p.home.file("nowhere"));
    EXPECT_EQ(entries(p.home.file("outside")), QStringList({"secret.txt"}));

    // A pipe cannot be copied: the alert names the item and no half copy stays.
    ASSERT_EQ(::mkfifo(QFile::encodeName(p.folder + "/dir/pipe").constData(), 0600), 0);
    w.duplicate(p.folder + "/dir");
    ASSERT_TRUE(duplicated(w));
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(p.alerts[0].startsWith("Couldn\u2019t duplicate \u201Cdir\u201D | ")) << p.alerts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.folder + "/dir copy 2"));
}

TEST(FileOperations, RenameNeverReplacesAndOpenDocumentsFollow) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString a = p.file("a.txt", "A");
    p.file("b.txt", "B");
    p.file("src/one.md", "one");
    p.file("src2/two.md", "two");

    // Onto an existing sibling: refused with the alert, nothing lost.
    p.answers = {"b.txt"};
    w.rename(a);
    EXPECT_EQ(p.prompts.last(), "Rename | Enter a new name for \u201Ca.txt\u201D. | a.txt | a.txt");
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(p.alerts[0], "Couldn\u2019t rename \u201Ca.txt\u201D | File exists");
    EXPECT_EQ(contentOf(a), "A");
    EXPECT_EQ(contentOf(p.folder + "/b.txt"), "B");

    // The same name, or a cancel, does nothing.
    p.answers = {"a.txt", ""};
    w.rename(a);
    w.rename(a);
    EXPECT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(contentOf(a), "A");

    // A folder with open documents: their tabs and edits follow the new
    // paths; a sibling whose name only begins the same is left alone.
    w.openFile(p.folder + "/src/one.md");
    w.openFile(p.folder + "/src2/two.md");
    w.openTabs().documents()[0]->setText("edited one");
    p.answers = {"lib"};
    w.rename(p.folder + "/src");
    EXPECT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(p.folder + "/lib/one.md"));
    EXPECT_FALSE(QFileInfo::exists(p.folder + "/src"));
    ASSERT_EQ(w.openTabs().documents().size(), 2);
    EXPECT_EQ(w.openTabs().documents()[0]->url(), p.folder + "/lib/one.md");
    EXPECT_EQ(w.openTabs().documents()[0]->text(), "edited one");
    EXPECT_EQ(w.openTabs().documents()[1]->url(), p.folder + "/src2/two.md");
    EXPECT_EQ(SessionStore::load(p.folder).tabs,
              QStringList({"file:" + p.folder + "/lib/one.md", "file:" + p.folder + "/src2/two.md"}));
}

TEST(FileOperations, CreateFileAndFolderWithTheirAlerts) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    p.file("sub/existing.txt", "keep");

    // In the project folder by default; a name without an extension is kept.
    p.answers = {"README"};
    w.createFile();
    EXPECT_EQ(p.prompts.last(), "New File | Name the file. Include an extension, like notes.md. | untitled.md | ");
    EXPECT_TRUE(QFileInfo(p.folder + "/README").isFile());
    EXPECT_EQ(QFileInfo(p.folder + "/README").size(), 0);
    EXPECT_EQ(AnsweringProject::openNames(w), QStringList({"README"}));

    // An existing name: the alert, and the file is untouched.
    p.answers = {"existing.txt"};
    w.createFile(p.folder + "/sub");
    EXPECT_EQ(p.alerts.last(), "\u201Cexisting.txt\u201D already exists | "
                               "Choose a different name, or open the existing file from the sidebar.");
    EXPECT_EQ(contentOf(p.folder + "/sub/existing.txt"), "keep");

    // A folder: an existing name shows the system's error.
    p.answers = {"docs", "docs"};
    w.createFolder();
    EXPECT_EQ(p.prompts.last(), "New Folder | Name the folder. | untitled folder | ");
    EXPECT_TRUE(QFileInfo(p.folder + "/docs").isDir());
    w.createFolder();
    EXPECT_EQ(p.alerts.last(), "Couldn\u2019t create \u201Cdocs\u201D | File exists");

    // A folder that is not writable.
    const QString locked = p.folder + "/locked";
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0;
    if (root) { // root writes anywhere: act as an ordinary user for the attempt
        ASSERT_EQ(::seteuid(65534), 0);
    }
    p.answers = {"new.txt", "newdir"};
    w.createFile(locked);
    w.createFolder(locked);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_GE(p.alerts.size(), 2);
    EXPECT_EQ(p.alerts[p.alerts.size() - 2], "Couldn\u2019t create \u201Cnew.txt\u201D | Permission denied");
    EXPECT_EQ(p.alerts.last(), "Couldn\u2019t create \u201Cnewdir\u201D | Permission denied");
    EXPECT_TRUE(entries(locked).isEmpty());
    EXPECT_EQ(AnsweringProject::openNames(w), QStringList({"README"}));

    // A cancelled prompt ends it silently.
    const qsizetype alerts = p.alerts.size();
    w.createFile();
    w.createFolder();
    EXPECT_EQ(p.alerts.size(), alerts);
}

TEST(FileOperations, NewFileGoesToTheSelectedFolder) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString inSub = p.file("sub/a.txt");
    p.answers = {"one.txt", "two.txt", "three.txt", "four.txt"};

    p.area = FocusArea::Area::sidebar;
    w.projectTree().setSelection(SidebarItem::file(inSub));
    w.newInFocusedArea();
    EXPECT_TRUE(QFileInfo::exists(p.folder + "/sub/one.txt"));
    w.projectTree().setSelection(SidebarItem::folder(p.folder + "/sub"));
    w.newInFocusedArea();
    EXPECT_TRUE(QFileInfo::exists(p.folder + "/sub/two.txt"));
    w.projectTree().setSelection(SidebarItem::open(w.openTabs().tabs().first().id()));
    w.newInFocusedArea();
    EXPECT_TRUE(QFileInfo::exists(p.folder + "/three.txt"));
    // The File menu's command always uses the project folder.
    w.projectTree().setSelection(SidebarItem::folder(p.folder + "/sub"));
    w.createFile();
    EXPECT_TRUE(QFileInfo::exists(p.folder + "/four.txt"));

    // The editor or a field: a blank browser tab.
    p.area = FocusArea::Area::document;
    const qsizetype tabs = w.openTabs().tabs().size();
    w.newInFocusedArea();
    EXPECT_EQ(w.openTabs().tabs().size(), tabs + 1);
    EXPECT_TRUE(w.openTabs().activeTab()->isBrowser());
}

TEST(FileOperations, MoveToTrashTakesTheEditsAlongAndClosesTheTabs) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString a = p.file("src/a.md", "saved");
    p.file("src/c.md", "c");
    p.file("src2/b.md", "b");
    w.openFile(a);
    w.openFile(p.folder + "/src/c.md");
    w.openFile(p.folder + "/src2/b.md");
    w.openTabs().documents()[0]->setText("unsaved edits");
    // Edits under a change made on disk by another program are not written
    // over it, so their tab stays.
    w.openTabs().documents()[1]->setText("edits of c");
    p.file("src/c.md", "c changed by another program");

    w.moveToTrash(p.folder + "/src");
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();
    EXPECT_EQ(AnsweringProject::openNames(w), QStringList({"c.md", "b.md"}));
    EXPECT_EQ(w.openTabs().documents()[0]->text(), "edits of c");
    EXPECT_FALSE(QFileInfo::exists(p.folder + "/src"));
    // The freedesktop Trash of the home holds the folder and its info file;
    // the edits went with their file.
    const QString bin = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    EXPECT_EQ(contentOf(bin + "/files/src/a.md"), "unsaved edits");
    EXPECT_EQ(contentOf(bin + "/files/src/c.md"), "c changed by another program");
    w.openTabs().documents()[0]->setText("c");
    w.openTabs().close(w.openTabs().tabs()[0]);
    ASSERT_EQ(AnsweringProject::openNames(w), QStringList({"b.md"}));
    const QSettings info(bin + "/info/src.trashinfo", QSettings::IniFormat);
    EXPECT_EQ(info.value("Trash Info/Path").toString(), p.folder + "/src");
    EXPECT_FALSE(info.value("Trash Info/DeletionDate").toString().isEmpty());

    // Links go as links, also those that lead nowhere; a name already in
    // the Trash is not replaced.
    p.file("link target", "target");
    QFile::link("missing", p.folder + "/src");
    QFile::link("loop", p.folder + "/loop");
    QFile::link("link target", p.folder + "/to file");
    for (const char* name : {"src", "loop", "to file"})
        w.moveToTrash(p.folder + "/" + name);
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();
    for (const char* name : {"src", "loop", "to file"})
        EXPECT_FALSE(QFileInfo(p.folder + "/" + name).isSymLink()) << name;
    EXPECT_EQ(contentOf(p.folder + "/link target"), "target");
    EXPECT_EQ(contentOf(bin + "/files/src/a.md"), "unsaved edits");
    EXPECT_EQ(QFileInfo(bin + "/files/loop").symLinkTarget(), bin + "/files/loop");
    QStringList trashed = QDir(bin + "/info").entryList(QDir::Files);
    EXPECT_EQ(trashed.size(), 4) << trashed.join(", ").toStdString();
    trashed.removeAll("src.trashinfo");
    const auto link = std::find_if(trashed.cbegin(), trashed.cend(), [](const QString& name) { return name.startsWith("src"); });
    ASSERT_NE(link, trashed.cend());
    const QString kept = link->chopped(QStringLiteral(".trashinfo").size());
    EXPECT_EQ(QFileInfo(bin + "/files/" + kept).symLinkTarget(), bin + "/files/missing");
    const QSettings linkInfo(bin + "/info/" + *link, QSettings::IniFormat);
    EXPECT_EQ(linkInfo.value("Trash Info/Path").toString(), p.folder + "/src");

    // A failed move keeps the tab and its edits.
    w.openTabs().documents()[0]->setText("edits of b");
    QFile::remove(p.folder + "/src2/b.md");
    w.moveToTrash(p.folder + "/src2/b.md");
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(p.alerts[0].startsWith("Couldn\u2019t move \u201Cb.md\u201D to the Trash | ")) << p.alerts[0].toStdString();
    EXPECT_EQ(AnsweringProject::openNames(w), QStringList({"b.md"}));
    EXPECT_EQ(w.openTabs().documents()[0]->text(), "edits of b");
}

TEST(FileOperations, RelativePaths) {
    AnsweringProject p;
    Workspace w(true, p.environment());
    const QString home = p.home.path();

    w.copyRelativePath(p.folder);
    EXPECT_EQ(p.clipboard, ".");
    w.copyRelativePath(p.folder + "/src/app.js");
    EXPECT_EQ(p.clipboard, "src/app.js");
    w.copyRelativePath(p.folder + "/../elsewhere/x");
    EXPECT_EQ(p.clipboard, home + "/Projects/elsewhere/x");

    const struct {
        QString path;
        QString shown;
    } cases[] = {
        {p.folder, "proj"},
        {p.folder + "/src/app.js", "proj/src/app.js"},
        {home + "/Projects/proj2/x", "proj2/x"},
        {"/elsewhere/y", "/elsewhere/y"},
        {p.folder + "/../x", home + "/Projects/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.projectTree().relativePath(c.path), c.shown) << c.path.toStdString();

    Workspace host(true, p.environment(false));
    EXPECT_EQ(host.projectTree().relativePath(p.folder + "/a"), p.folder + "/a");
    host.copyRelativePath(p.folder + "/a");
    EXPECT_EQ(p.clipboard, p.folder + "/a");
}
