/*
 * Exercises the building of a small app bundle for a project folder, together with its desktop
 * entry, icons and the record of installed bundles. Most tests share a fixture that prepares a
 * private home, makes folders in it, calls SpaceApps::install() and looks at what lies on disk
 * afterwards. A folder's identifier names its desktop entry and icons and stays the same, while
 * the bundle's file name follows the theme's name and may move. The last two tests run the real
 * program as a child process instead, with its runtime directory set to the temporary home.
 */
#include "platform/Bus.h"
#include "platform/Defaults.h"
#include "platform/DesktopEntry.h"
#include "platform/Icns.h"
#include "platform/InstanceService.h"
#include "platform/PathText.h"
#include "platform/PropertyList.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace kestro;

namespace {

// A private home with a stand-in for the desktop database tool that counts
// its runs.
class SpaceAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = qgetenv("PATH");
        const QString tool = home.write("bin/update-desktop-database",
                                        "#!/bin/sh\necho run >> \"$(dirname \"$0\")/tool.log\"\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(home.file("bin")) + ":" + m_path);
    }
    // Runs while the home still exists, since fixture members are destroyed after TearDown().
    // Without it, later tests would search a folder that is gone.
    void TearDown() override { qputenv("PATH", m_path); }

    // One line in the log is one run. A log that cannot be opened counts as zero, which is the
    // normal state before the first run.
    int toolRuns() const {
        QFile log(home.file("bin/tool.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    }
    QString apps() const { return SpaceApps::directory(); }
    // Creates the folder on disk, parents included, so "one/Site" and "two/Site" give two folders
    // with the same last part.
    QString folder(const QString& name) const {
        const QString path = home.file("projects/" + name);
        QDir().mkpath(path);
        return path;
    }
    // Loads the theme first and changes just the name, so the folder's colour and icon stay as
    // they were.
    void name(const QString& folder, const QString& name) const {
        SpaceTheme theme = SpaceStore::load(folder);
        theme.name = name;
        SpaceStore::save(theme, folder);
    }
    // Passing false asks as an outsider, which leaves the bundle of a running app alone; the app
    // refreshing itself passes true. On failure the result is an empty string, so a caller's path
    // comparison fails instead of reading a value that is not there.
    QString install(const QString& folder) const {
        const auto bundle = SpaceApps::install(folder, false);
        EXPECT_TRUE(bundle.ok()) << bundle.error().toStdString();
        return bundle.ok() ? bundle.value() : QString();
    }
    // Built from the identifier and not from the bundle's name, so the path holds across a rename.
    QString entryPath(const QString& folder) const {
        return DesktopEntry::applicationsFolder() + "/" + SpaceApps::bundleIdentifier(folder) + ".desktop";
    }
    // Every file the install writes, with its modification time and inode.
    QMap<QString, QPair<qint64, qulonglong>> stamps(const QString& folder, const QString& bundle) const {
        QStringList files{entryPath(folder)};
        QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // The icons for the desktop lie outside the bundle, as the entry does, so walking the
        // bundle would miss them.
        for (const int pixels : DesktopEntry::iconSizes())
            files << DesktopEntry::iconPath(SpaceApps::bundleIdentifier(folder), pixels);
        QMap<QString, QPair<qint64, qulonglong>> out;
        for (const QString& f : files) {
            struct stat st {};
            EXPECT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
            // The time in nanoseconds shows a file written in place, the inode one replaced by a
            // rename. Together they reveal a rewrite even when the bytes are the same.
            out.insert(f, {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qulonglong(st.st_ino)});
        }
        return out;
    }

    test::TempHome home;
    QByteArray m_path;
};

} // namespace

// Three spellings of one folder give one identifier: "/tmp/./x/../p" comes down to "/tmp/p". The
// literal pins the scheme, because entries and icons are filed under the identifier and a change
// would leave those already installed without a match.
TEST(SpaceAppsNames, BundleIdentifierIgnoresSlashesAndDots) {
    EXPECT_EQ(SpaceApps::bundleIdentifier("/tmp/p"), "com.quillmoor.kestro.space.48feb3df273e");
    EXPECT_EQ(SpaceApps::bundleIdentifier("/tmp/p/"), "com.quillmoor.kestro.space.48feb3df273e");
    EXPECT_EQ(SpaceApps::bundleIdentifier("/tmp/./x/../p"), "com.quillmoor.kestro.space.48feb3df273e");
}

TEST(SpaceAppsNames, BaseNameRules) {
    // A family of four: one character of 25 bytes.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                             "\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
    // Two limits apply, 60 characters and 248 bytes, and the smaller result wins. The rocket takes
    // 4 bytes, so 60 of them make 240 and the character limit cuts. The family takes 25, so 9 make
    // 225 and a tenth would reach 250, and the byte limit cuts. A name with nothing left after
    // trimming dots and spaces becomes "Untitled Space".
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"...", "Untitled Space"},
        {"", "Untitled Space"},
        {"a/b:c", "a-b-c"},
        {" .My App. ", "My App"},
        {"tab\there\nline", "tab-here-line"},
        {QString(70, u'x'), QString(60, u'x')},
        // A character made of two code units counts once.
        {QString::fromUtf8("\xF0\x9F\x9A\x80").repeated(61), QString::fromUtf8("\xF0\x9F\x9A\x80").repeated(60)},
        // "%" would start a field code in the desktop entry's command.
        {"100% done", "100- done"},
        {"%U%f", "-U-f"},
        // Cut whole at 248 bytes, leaving room for " NN.app" in a 255-byte name.
        {family.repeated(60), family.repeated(9)},
        {QString::fromUtf8("a\xCC\x81").repeated(60), QString::fromUtf8("a\xCC\x81").repeated(60)},
    };
    for (const auto& c : cases) {
        const QString out = SpaceApps::bundleBaseName(c.in);
        EXPECT_EQ(out, c.out) << c.in.toStdString();
        // The suffix is 7 bytes long, so 248 bytes of name reach exactly 255 with a two-digit
        // counter.
        EXPECT_LE((out + " 99.app").toUtf8().size(), 255) << c.in.toStdString();
    }
}

// Goes through a whole first install, then repeats it to show that an unchanged folder costs no
// write and no run of the tool, and finally removes one file to show that the gap is noticed.
TEST_F(SpaceAppsTest, InstallWritesPlistIconAndDesktopEntryThenNothingTheSecondTime) {
    const QString f = folder("garden");
    const QString bundle = install(f);
    EXPECT_EQ(bundle, apps() + "/garden.app");
    EXPECT_EQ(toolRuns(), 1);

    const auto plist = PropertyList::readFile(bundle + "/Contents/Info.plist");
    ASSERT_TRUE(plist.ok());
    // The number of keys is pinned here and again in the command test below, so a key added to the
    // plist has to be counted in both.
    EXPECT_EQ(plist->size(), 16);
    EXPECT_EQ(plist->value("CFBundleIdentifier").toString(), SpaceApps::bundleIdentifier(f));
    EXPECT_EQ(plist->value("KestroFolder").toString(), f);
    EXPECT_EQ(plist->value("CFBundleName").toString(), "garden");
    // The test program is no bundle: the host's versions fall back.
    EXPECT_EQ(plist->value("CFBundleShortVersionString").toString(), "0.1.0");
    EXPECT_EQ(plist->value("CFBundleVersion").toString(), "1");
    EXPECT_EQ(plist->value("NSHighResolutionCapable"), QVariant(true));

    QFile icns(bundle + "/Contents/Resources/AppIcon.icns");
    ASSERT_TRUE(icns.open(QIODevice::ReadOnly));
    const auto images = Icns::unpack(icns.readAll());
    ASSERT_TRUE(images.ok());
    // The order counts as well as the types. The sizes 32, 256 and 512 come up twice under
    // different types, so a size alone does not identify an image.
    const QList<QPair<QByteArray, int>> expected{{"icp4", 16}, {"ic11", 32},  {"icp5", 32},  {"ic12", 64},
                                                 {"ic07", 128}, {"ic13", 256}, {"ic08", 256}, {"ic14", 512},
                                                 {"ic09", 512}, {"ic10", 1024}};
    ASSERT_EQ(images->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(images->at(i).type, expected[i].first);
        // Decodes the picture and measures it. Data that is no PNG gives a null image of size 0 by
        // 0 and fails.
        const QImage png = QImage::fromData(images->at(i).png, "PNG");
        EXPECT_EQ(png.size(), QSize(expected[i].second, expected[i].second)) << expected[i].first.constData();
    }
    QFile signature(bundle + "/Contents/Resources/icon.signature");
    ASSERT_TRUE(signature.open(QIODevice::ReadOnly));
    EXPECT_EQ(signature.readAll(), "v3|monogram|147CA3|G"); // garden: harbour, monogram "G"

    for (const int pixels : DesktopEntry::iconSizes())
        EXPECT_EQ(QImage(DesktopEntry::iconPath(SpaceApps::bundleIdentifier(f), pixels)).width(), pixels);
    QFile entry(entryPath(f));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line break on both sides makes this match a whole line, not the tail of another key or
    // the start of a longer name.
    EXPECT_TRUE(text.contains("\nName=garden\n"));
    // A plain path stays bare in Exec, quoted only when it must be.
    EXPECT_TRUE(text.contains("\nExec=" + bundle + "/Contents/MacOS/Kestro %U\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nStartupWMClass=" + SpaceApps::bundleIdentifier(f) + "\n"));

    // Taken after the first install and compared after the second, so even a rewrite with equal
    // content would fail.
    const auto before = stamps(f, bundle);
    EXPECT_EQ(install(f), bundle);
    EXPECT_EQ(stamps(f, bundle), before);
    EXPECT_EQ(toolRuns(), 1);

    // A removed icon is written again, and the tool runs again.
    QFile::remove(bundle + "/Contents/Resources/AppIcon.icns");
    install(f);
    EXPECT_TRUE(QFileInfo::exists(bundle + "/Contents/Resources/AppIcon.icns"));
    EXPECT_EQ(toolRuns(), 2);
}

// What the install compares before writing is read without waiting: a FIFO
// in a file's place is written over, not waited on.
// A waiting agent or a home row can name a project whose folder went since:
// no app is built, recorded or offered to the desktop for it.
TEST_F(SpaceAppsTest, LaunchingAFolderThatIsGoneBuildsNothingAndSaysSo) {
    // Unlike folder(), this gives a path without creating anything there.
    const QString gone = home.file("projects/gone");
    QStringList alert;
    SpaceApps::setLaunchAlert([&](const QString& message, const QString& details) { alert = {message, details}; });
    // The handler refers to a local variable, so it must be gone before the test returns, also
    // when an ASSERT leaves early.
    const auto reset = qScopeGuard([] { SpaceApps::setLaunchAlert({}); });
    // Tells a callback that has not come yet, an empty value, from one that reported false.
    std::optional<bool> done;
    SpaceApps::launch(gone, {}, [&](bool installed) { done = installed; });
    // The result may arrive after launch() has returned, hence the wait. It has to be an ASSERT,
    // since the next line reads the optional.
    ASSERT_TRUE(test::waitFor([&] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    EXPECT_EQ(alert, (QStringList{QStringLiteral("Couldn\u2019t open \u201Cgone\u201D"),
                                  QStringLiteral("There is no folder at \u201C") + gone + QStringLiteral("\u201D.")}));
    EXPECT_TRUE(SpaceApps::record().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(entryPath(gone)));
    EXPECT_EQ(toolRuns(), 0);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, so an install
// that did this would hang. The three files are swapped one at a time, and each install has to
// come back and leave a regular file in place.
TEST_F(SpaceAppsTest, AFifoInPlaceOfAFileItWritesIsReplaced) {
    const QString f = folder("garden");
    const QString bundle = install(f);
    for (const QString& path : {bundle + "/Contents/Info.plist", bundle + "/Contents/Resources/icon.signature",
                                entryPath(f)}) {
        EXPECT_TRUE(test::returnsWithAFifoAt(path, [&] { install(f); })) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }
}

// The name " Site " is trimmed and so collides with the two folders called Site, though its own
// folder is x. Counters begin at 2, in the order of installing.
TEST_F(SpaceAppsTest, EqualNamesGetCountersAndRenamingMovesTheBundle) {
    const QString a = folder("one/Site"), b = folder("two/Site"), c = folder("three/x");
    name(c, " Site ");
    EXPECT_EQ(install(a), apps() + "/Site.app");
    EXPECT_EQ(install(b), apps() + "/Site 2.app");
    EXPECT_EQ(install(c), apps() + "/Site 3.app");
    // Installing the first folder again finds the bundle it already owns and does not count on to
    // "Site 4".
    EXPECT_EQ(install(a), apps() + "/Site.app");

    name(b, "Garden: Two");
    // The installs above ran the tool already, so the rename is measured from here: moving the
    // bundle must cost exactly one more run.
    const int runs = toolRuns();
    EXPECT_EQ(install(b), apps() + "/Garden- Two.app");
    EXPECT_FALSE(QFileInfo::exists(apps() + "/Site 2.app"));
    // The colon becomes a dash in the file name, while the plist keeps the name as it was given.
    EXPECT_EQ(PropertyList::readFile(apps() + "/Garden- Two.app/Contents/Info.plist")->value("CFBundleName"),
              QVariant("Garden: Two"));
    EXPECT_EQ(SpaceApps::record().value(b), apps() + "/Garden- Two.app");
    EXPECT_EQ(toolRuns(), runs + 1);
}

TEST_F(SpaceAppsTest, AnUnrelatedBundleInTheWayIsLeftAlone) {
    // Placed where the bundle for "notes" would go, and without a plist that ties it to the
    // folder, so the install has to step aside to the next counter.
    const QString stranger = home.write(".local/share/kestro/Applications/notes.app/Contents/mine.txt", "keep me");
    const QString f = folder("notes");
    EXPECT_EQ(install(f), apps() + "/notes 2.app");
    QFile kept(stranger);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    // Renaming onto the stranger's name does not remove it either.
    const QString g = folder("other");
    install(g);
    name(g, "notes");
    // The plain name is held by the stranger and "notes 2" by the first folder, which leaves 3.
    // This is the path where a bundle moves, so it could also have removed what lay at its goal.
    EXPECT_EQ(install(g), apps() + "/notes 3.app");
    EXPECT_TRUE(QFileInfo::exists(stranger));
}

TEST_F(SpaceAppsTest, AMalformedRecordEntryDoesNotEraseTheOthers) {
    // Written straight to the defaults, past SpaceApps, to get a value into the record that is no
    // path.
    EXPECT_TRUE(Shared::defaults().setValue("spaceApps", QVariantMap{{"/odd", 5}, {"/kept", QStringLiteral("/kept.app")}}).ok());
    const QString f = folder("web-app");
    install(f);
    const QVariantMap stored = Shared::defaults().dictionary("spaceApps");
    // The new entry has to be added to the stored dictionary itself. Writing back what record()
    // returns would lose "/odd", because record() leaves out values that are no bundle path.
    EXPECT_EQ(stored.value("/odd"), QVariant(qlonglong(5)));
    EXPECT_EQ(stored.value("/kept").toString(), "/kept.app");
    EXPECT_EQ(stored.value(f).toString(), apps() + "/web-app.app");
    EXPECT_EQ(SpaceApps::record().size(), 2); // the number is no bundle path
}

TEST_F(SpaceAppsTest, AHostileFolderNameRoundTripsAndItsEntryValidates) {
    // Some plain letters are written as hex escapes, because a \x escape takes in every hex digit
    // after it: a bare c behind \xAF would be read as part of the same escape.
    const QString hostile = QString::fromUtf8("It\xE2\x80\x99s \"q\" \xC3\xBCn\xC3\xAF\x63\xC3\xB6\x64\x65\tx\ny $HOME `id` 100%");
    const QString f = folder(hostile);
    const QString bundle = install(f);
    // Just the tab, the line break and the percent sign turn into dashes; quotes, the dollar sign
    // and backticks remain in the file name.
    EXPECT_EQ(QFileInfo(bundle).fileName(),
              QString::fromUtf8("It\xE2\x80\x99s \"q\" \xC3\xBCn\xC3\xAF\x63\xC3\xB6\x64\x65-x-y $HOME `id` 100-.app"));
    const auto plist = PropertyList::readFile(bundle + "/Contents/Info.plist");
    ASSERT_TRUE(plist.ok());
    EXPECT_EQ(plist->value("KestroFolder").toString(), f);
    EXPECT_EQ(plist->value("CFBundleName").toString(), hostile);

    QFile entry(entryPath(f));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = entry.readAll().split('\n');
    // A line break that reached the entry unescaped would start a new line, and with it possibly a
    // second key. One line for Name and one for Exec show that the values stayed whole.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("Name="); }), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("Exec="); }), 1);
    // The validator is optional: where it is not installed, the checks above stand alone.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        const test::ProcessResult r = test::run(validator, {entryPath(f)});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData();
    }
}

TEST_F(SpaceAppsTest, ARunningAppsBundleIsLeftAsItIs) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    const QString f = folder("running");
    const QString bundle = install(f);
    // Claiming the identifier makes this test process pass for the running app, which is why the
    // test needs a session bus.
    InstanceService running(SpaceApps::bundleIdentifier(f), f);
    ASSERT_TRUE(running.claim());
    // Gives the install a reason to move the bundle. Without a pending change, leaving it alone
    // would prove nothing.
    name(f, "Renamed");
    const auto before = stamps(f, bundle);
    EXPECT_EQ(install(f), bundle);
    EXPECT_EQ(stamps(f, bundle), before);
    // The app itself refreshes its bundle as it quits.
    const auto refreshed = SpaceApps::install(f, true);
    ASSERT_TRUE(refreshed.ok());
    EXPECT_EQ(refreshed.value(), apps() + "/Renamed.app");
}

TEST_F(SpaceAppsTest, CopyIfNewerRenamesANewFileOverTheOld) {
    // The source is written before the target, so a later time cannot be what sets off the copy
    // here. The sizes do differ, 9 bytes against 3.
    const QString source = home.write("src/Kestro", "new build");
    const QString target = home.write("dst/Kestro", "old");
    struct stat before {};
    ::stat(QFile::encodeName(target).constData(), &before);
    QFile held(target);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));

    const auto copied = SpaceApps::copyIfNewer(source, target);
    ASSERT_TRUE(copied.ok());
    EXPECT_TRUE(copied.value());
    struct stat after {};
    ::stat(QFile::encodeName(target).constData(), &after);
    // The open handle keeps the old inode in use, so its number cannot be given to the new file
    // and the two must differ.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(held.readAll(), "old"); // the file a running process holds is untouched
    EXPECT_FALSE(QFileInfo::exists(home.file("dst/.Kestro.new")));

    // Nothing to copy is a success holding false, while a missing source is an error. Callers have
    // to look at both.
    const auto again = SpaceApps::copyIfNewer(source, target);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());
    EXPECT_FALSE(SpaceApps::copyIfNewer(home.file("missing"), target).ok());
}

TEST(SpaceAppsCommand, InstallSpaceCopiesTheHostAndWritesItsVersions) {
    test::TempHome home;
    // Read after the temporary home was set up, so the child inherits it; the bundle path expected
    // below lies inside that home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString f = home.file("my project");
    QDir().mkpath(f);
    const test::ProcessResult r = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", f}, environment);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString bundle = QString::fromUtf8(r.out).trimmed();
    EXPECT_EQ(bundle, home.file(".local/share/kestro/Applications/my project.app"));
    EXPECT_EQ(QFileInfo(bundle + "/Contents/MacOS/Kestro").size(), QFileInfo(KESTRO_BINARY).size());
    EXPECT_TRUE(QFileInfo(bundle + "/Contents/MacOS/Kestro").isExecutable());

    const QString plistutil = QStandardPaths::findExecutable("plistutil");
    // The checks on the copied program have run by now, and just the ones on the plist are
    // skipped.
    if (plistutil.isEmpty())
        GTEST_SKIP() << "plistutil is not installed";
    // A separate tool turns the plist into XML, so the written file is not judged solely by the
    // reader that belongs to the same code.
    const test::ProcessResult xml = test::run(plistutil, {"-i", bundle + "/Contents/Info.plist", "-f", "xml"});
    ASSERT_EQ(xml.exitCode, 0) << xml.err.constData();
    const auto plist = PropertyList::parse(xml.out);
    ASSERT_TRUE(plist.ok()) << plist.error().toStdString();
    EXPECT_EQ(plist->size(), 16);
    // Climbs three levels: for a program at /b/H/Contents/MacOS/K this gives /b/H. cleanPath()
    // works on the text, which is needed because ".." behind a plain file does not resolve on
    // disk. Both sides are made canonical so that symbolic links do not matter.
    const QString host = QFileInfo(QDir::cleanPath(QString(KESTRO_BINARY) + "/../../..")).canonicalFilePath();
    EXPECT_EQ(QFileInfo(plist->value("KestroHost").toString()).canonicalFilePath(), host);
    // The real version, where the fixture's test got the fallback "0.1.0" for a host that is no
    // bundle.
    EXPECT_EQ(plist->value("CFBundleShortVersionString").toString(), KESTRO_VERSION);
    EXPECT_EQ(plist->value("KestroFolder").toString(), f);
}

TEST(SpaceAppsCommand, FoldersWhoseNamesAreNotUtf8GetABundleEachThatOpensItsOwn) {
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    // Two names that read alike as text: "na\uFFFDme".
    const QByteArray base = QFile::encodeName(home.path()) + "/na";
    // The bytes 0xff and 0xfe do not occur in valid UTF-8, so both decode to U+FFFD and the two
    // names become equal once read as text.
    const QByteArray raw[] = {base + "\xff" + "me", base + "\xfe" + "me"};
    // Removed by their bytes: the temporary home, going by text, cannot.
    struct Cleanup {
        const QByteArray* folders;
        // Locals are destroyed in reverse order, so this runs before the home is cleared away.
        // rmdir() removes empty folders only, which suffices as nothing is put into them.
        ~Cleanup() {
            for (int i = 0; i < 2; ++i)
                ::rmdir(folders[i].constData());
        }
    } cleanup{raw};
    QStringList bundles, identifiers;
    for (const QByteArray& folder : raw) {
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        // The folder's own bytes reach the command line through the shell.
        const test::ProcessResult r = test::run(
            "/bin/sh",
            {"-c", R"(exec "$0" --install-space "$1$(printf "\\$2")me")", KESTRO_BINARY,
             QString::fromUtf8(base), QString::number(uchar(folder.at(base.size())), 8)},
            environment);
        // The shell got the program as $0, the path before the odd byte as $1 and that byte in
        // octal as $2. For 0xff this is 377, which printf turns back into one byte.
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QString bundle = QString::fromUtf8(r.out).trimmed();
        const auto plist = PropertyList::readFile(bundle + "/Contents/Info.plist");
        ASSERT_TRUE(plist.ok()) << bundle.toStdString();
        const QString recorded = plist->value("KestroFolder").toString();
        // The recorded text is not the readable name but a form from which the exact bytes can be
        // recovered. The record uses the same text as its key.
        EXPECT_EQ(PathText::bytes(recorded), folder);
        EXPECT_EQ(SpaceApps::record().value(recorded), bundle);
        EXPECT_EQ(plist->value("CFBundleName").toString(), QString::fromUtf8("na\uFFFDme"));

        // The space app opens the folder by a path it can use as text, and
        // refreshing itself by that path keeps its bundle.
        const QString opened = SpaceApps::openablePath(recorded);
        struct stat expected {}, got {};
        ASSERT_EQ(::stat(folder.constData(), &expected), 0);
        ASSERT_EQ(::stat(QFile::encodeName(opened).constData(), &got), 0) << opened.toStdString();
        // The same inode shows that the openable path, though spelled differently, leads to the
        // very folder made above.
        EXPECT_EQ(got.st_ino, expected.st_ino);
        EXPECT_EQ(SpaceApps::bundleIdentifier(opened), plist->value("CFBundleIdentifier").toString());
        const auto refreshed = SpaceApps::install(opened, true);
        ASSERT_TRUE(refreshed.ok()) << refreshed.error().toStdString();
        EXPECT_EQ(refreshed.value(), bundle);
        bundles << bundle;
        identifiers << plist->value("CFBundleIdentifier").toString();
    }
    // Both bundles carry the same readable name, so they have to be told apart by their file
    // names, and the identifiers by the folders' bytes.
    EXPECT_NE(bundles[0], bundles[1]);
    EXPECT_NE(identifiers[0], identifiers[1]);
}
