/*
 * Checks a library of project folders and the sorting of its list, using folders, files and a
 * settings store on disk. The Library fixture fills an environment of hooks (scan, bus names,
 * clock, timeouts) that each fixture test may change before make() hands it to a library. The
 * usual path is: arrange the disk or settings, let a reload and a presence scan finish, then
 * compare what the library reports. Reloads and scans finish after the call that started them, so
 * tests wait before they look. The sorting tests need no library and pass their dates in through
 * callbacks.
 */
#include "projects/ProjectSort.h"
#include "projects/ProjectsLibrary.h"

#include "platform/Defaults.h"
#include "platform/PathText.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace kestro;

namespace {

using ProjectSorting::State;

// Keeps the order and cuts each path to its last component, so expectations can be written without
// the temporary directory's name.
QStringList names(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders)
        out.append(QFileInfo(folder).fileName());
    return out;
}

// ReadWrite creates a missing file and keeps the contents of an existing one. The time is set
// while the file is open because setFileTime needs an open file. A failed ASSERT leaves only this
// helper, and the calling test runs on with the failure recorded.
void touch(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// QFile cannot open a directory for writing, so this goes through utimensat, setting access and
// modification time alike. Fractions of a second are dropped, so dates set here are compared in
// whole seconds. Call it after the folder's entries are in place: adding or removing an entry
// moves the folder's own modification time.
void setFolderTime(const QString& path, const QDateTime& when) {
    const timespec times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A library over a root inside a temporary home; presence scans and the bus
// are fakes unless a test says otherwise.
class Library : public ::testing::Test {
protected:
    // The hooks capture the fixture and read its fields when called, so a test can change
    // fakePresence or busNames without replacing the hook. The stored root is set here, before any
    // library exists, because building one already starts a load.
    void SetUp() override {
        root = home.file("root");
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(Shared::defaults().setValue("projectsRoot", root).ok());
        env.scan = [this](const QStringList& folders) {
            ++scans;
            scanned = folders;
            return fakePresence;
        };
        env.busNames = [this] { return busNames; };
        // The clock stands still for the whole test, which lets a date be compared with now
        // exactly.
        env.now = [this] { return now; };
        env.watchBus = false;
    }

    // Returns the path without a trailing slash, the form the library's own lists and presence
    // keys are compared with. mkpath also succeeds when the folder is already there.
    QString project(const QString& name) {
        const QString path = root + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The folders must be on disk before this call if the first list is to contain them. Waiting
    // here lets a test read projects() straight away, with no reload of its own.
    std::unique_ptr<ProjectsLibrary> make() {
        auto library = std::make_unique<ProjectsLibrary>(env);
        settle(*library);
        return library;
    }

    // Waits for both flags, since a finished reload can still leave a scan running. ASSERT needs a
    // function returning void, so a timeout after 30 seconds is recorded as a failure but does not
    // stop the caller.
    static void settle(ProjectsLibrary& library) {
        ASSERT_TRUE(test::waitFor([&] { return !library.isReloading() && !library.isScanning(); }, 30000));
    }
    static void reload(ProjectsLibrary& library) {
        library.reload();
        settle(library);
    }

    // Declared first and therefore destroyed last, after the environment and the other fields. A
    // library made in a test body is a local and goes before all of them, which the hooks rely on
    // because they point into the fixture.
    test::TempHome home;
    QString root;
    ProjectsLibrary::Environment env;
    // Atomic because a scan runs beside the test's thread: the tests with hanging scans carry on
    // while the hook is still sleeping.
    std::atomic<int> scans = 0;
    QStringList scanned;
    QMap<QString, ProjectPresence> fakePresence;
    QStringList busNames;
    QDateTime now = QDateTime::currentDateTime();
};

// Of the six folders, the hidden ".cache" and "Tool.app" are left out, as are the plain file and
// the symbolic link. The order ignores case, putting "beta" between "Alpha" and "Gamma", and
// compares digits as numbers, so "Gamma 2" comes before "Gamma 10".
TEST_F(Library, ListsFoldersOnlyInNameOrder) {
    for (const char* name : {"Gamma 10", "beta", "Alpha", "Gamma 2", ".cache", "Tool.app"})
        project(QString::fromUtf8(name));
    touch(root + "/notes.txt", now);
    ASSERT_TRUE(QDir().mkpath(home.file("elsewhere")));
    // The link's target exists and is a directory, so it is left out for being a link and not for
    // being broken.
    ASSERT_TRUE(QFile::link(home.file("elsewhere"), root + "/linked"));

    auto library = make();
    EXPECT_EQ(names(library->projects()), (QStringList{"Alpha", "beta", "Gamma 2", "Gamma 10"}));
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Ready);
    EXPECT_EQ(library->root(), root);
    // The first scan covers the listed folders.
    EXPECT_TRUE(test::waitFor([&] { return scans > 0; }));
}

TEST_F(Library, RootStatusFollowsTheSettingAndTheDisk) {
    auto library = make();
    EXPECT_TRUE(library->projects().isEmpty());
    // An empty root is still Ready; the status speaks of the folder itself, not of what it holds.
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Ready);

    // A chosen root that vanished or is a file is missing; the list empties
    // and the setting stays, so the projects come back with the folder.
    project("Alpha");
    reload(*library);
    ASSERT_EQ(library->projects().size(), 1);
    // Renaming keeps the contents, so moving the folder back later must bring "Alpha" back with no
    // change to the setting.
    ASSERT_TRUE(QDir().rename(root, root + ".away"));
    reload(*library);
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Missing);
    EXPECT_TRUE(library->projects().isEmpty());
    EXPECT_TRUE(library->activity().isEmpty());
    // Something now exists at the root's path, but it is a file, so a bare existence check would
    // wrongly report Ready.
    touch(root, now);
    reload(*library);
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Missing);
    ASSERT_TRUE(QFile::remove(root));
    ASSERT_TRUE(QDir().rename(root + ".away", root));
    reload(*library);
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Ready);
    EXPECT_EQ(names(library->projects()), QStringList{"Alpha"});

    // Without a choice (absent, or an empty string) the default root counts.
    for (const QVariant& stored : {QVariant(), QVariant(QString())}) {
        ASSERT_TRUE(Shared::defaults().setValue("projectsRoot", stored).ok());
        EXPECT_EQ(ProjectsLibrary::currentRoot(), home.path() + "/Documents/Claude Projects");
        reload(*library);
        // The default folder has not been created in this temporary home. That is NeedsSetup,
        // whereas a chosen folder that is gone is Missing.
        EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::NeedsSetup);
    }
}

TEST_F(Library, CreatesTheDefaultRootOrAlerts) {
    QStringList alerts;
    env.alert = [&](const QString& message, const QString&) { alerts.append(message); };
    auto library = make();
    ASSERT_TRUE(Shared::defaults().remove("projectsRoot").ok());
    reload(*library);
    ASSERT_EQ(library->status(), ProjectsLibrary::RootStatus::NeedsSetup);

    // A file in the way: an alert, and nothing changes.
    touch(home.file("Documents"), now);
    // "Documents" is a parent of the default root, so with a file in its place the directories
    // below it cannot be made.
    library->createDefaultRoot();
    settle(*library);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Couldn’t create the folder")});
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::NeedsSetup);
    EXPECT_EQ(library->root(), root);

    ASSERT_TRUE(QFile::remove(home.file("Documents")));
    // The setting names a folder that does not exist. Creating the default root has to remove this
    // entry as well, or the stored choice would go on winning over the new folder.
    ASSERT_TRUE(Shared::defaults().setValue("projectsRoot", home.file("gone")).ok());
    library->createDefaultRoot();
    settle(*library);
    // Still the one alert from the failed attempt: success raises none.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(QFileInfo(ProjectsLibrary::defaultRoot()).isDir());
    EXPECT_FALSE(Shared::defaults().contains("projectsRoot"));
    EXPECT_EQ(library->root(), ProjectsLibrary::defaultRoot());
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Ready);
}

TEST_F(Library, ChoosingARootStoresItAndReloads) {
    const QString chosen = home.file("picked");
    ASSERT_TRUE(QDir().mkpath(chosen + "/One"));
    // An empty optional stands for a cancelled dialog. The hook holds it by reference, so the
    // value assigned later is what the second call returns.
    std::optional<QString> answer;
    QString startedIn;
    env.chooseFolder = [&](const QString& start) {
        startedIn = start;
        return answer;
    };
    auto library = make();
    library->chooseRoot(); // cancelled
    EXPECT_EQ(startedIn, root);
    EXPECT_EQ(library->root(), root);

    // The path is tidied before it is stored: "picked/./One/.." loses the dot, then ".." cancels
    // "One", leaving "picked".
    answer = chosen + "/./One/..";
    library->chooseRoot();
    settle(*library);
    EXPECT_EQ(library->root(), chosen);
    EXPECT_EQ(Shared::defaults().string("projectsRoot"), chosen);
    EXPECT_EQ(names(library->projects()), QStringList{"One"});
}

// An activity date is the newest among the folder's own date, its direct entries' dates and its
// last recorded use, capped at the current time. All three folders start ten days back, so a later
// result must come from what each one adds.
TEST_F(Library, ActivityIsTheNewestTopLevelDateOrUse) {
    const QDateTime base = now.addDays(-10);
    const QString future = project("Future"), deep = project("Deep"), used = project("Used");
    for (const QString& folder : {future, deep, used})
        setFolderTime(folder, base);
    // A hidden file counts too. Its date lies a year ahead, which is what brings the cap into
    // play.
    touch(future + "/.hidden", now.addYears(1));
    ASSERT_TRUE(QDir().mkpath(deep + "/sub"));
    // Creating "sub" moved the parent's date to the present, so it is put back; otherwise the
    // parent's own date would hide the one under test.
    setFolderTime(deep, base);
    touch(deep + "/sub/changed.txt", now);
    // Writing changed.txt likewise moved the date of "sub". Set to base plus one day, it makes the
    // expected answer nine days ago, although the file inside is dated now.
    setFolderTime(deep + "/sub", base.addDays(1));
    ProjectsLibrary::markUsed(used + "/", now.addDays(-1));

    auto library = make();
    // A date in the future counts as the time of the reload.
    EXPECT_EQ(library->lastActivity(future), now);
    // A change deep inside counts only through the top-level entry's date.
    EXPECT_EQ(library->lastActivity(deep + "/./").toSecsSinceEpoch(), base.addDays(1).toSecsSinceEpoch());
    EXPECT_EQ(library->lastActivity(used).toSecsSinceEpoch(), now.addDays(-1).toSecsSinceEpoch());
    // A folder the library does not list gets the distant past, a real date that sorts before
    // others, and not an invalid one.
    EXPECT_EQ(library->lastActivity(home.file("unknown")), ProjectSorting::distantPast());
}

TEST_F(Library, DamagedSettingsLoseNoProjects) {
    project("Alpha");
    project("Beta");
    // "projectLastUsed" of another type reads as empty, and the next record
    // replaces it.
    ASSERT_TRUE(Shared::defaults().setValue("projectLastUsed", QStringLiteral("garbage")).ok());
    auto library = make();
    EXPECT_EQ(names(library->projects()), (QStringList{"Alpha", "Beta"}));
    ProjectsLibrary::markUsed(root + "/Alpha", now);
    // Exactly one key: the string that stood there is gone, and the new record did not fail on
    // finding the wrong type.
    EXPECT_EQ(Shared::defaults().dictionary("projectLastUsed").keys(), QStringList{root + "/Alpha"});

    // The suite's file unreadable, corrupt, or of a newer format: the
    // projects still come from the disk.
    const QString file = Shared::defaults().filePath();
    // The first content does not parse as JSON. The second does, but has an unexpected format
    // number and a number where the values belong. The library was built before the damage, so
    // each reload has to keep working with a root it already knew.
    for (const QByteArray& content : {QByteArray("{not json"), QByteArray("{\"format\": 99, \"values\": 7}")}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        reload(*library);
        EXPECT_EQ(names(library->projects()), (QStringList{"Alpha", "Beta"})) << content.constData();
    }
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
    reload(*library);
    EXPECT_EQ(names(library->projects()), (QStringList{"Alpha", "Beta"}));
    // Gives the owner access again, so that whatever uses the settings file afterwards can open
    // it.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Neither "a" nor "b" exists on disk, so the path is tidied as text alone: "a/.." cancels out and
// the trailing slash goes. Storing one form keeps a folder from having several entries.
TEST_F(Library, MarkUsedStoresTheStandardizedPath) {
    ProjectsLibrary::markUsed(root + "/a/../b/", now);
    const QVariantMap stored = Shared::defaults().dictionary("projectLastUsed");
    EXPECT_EQ(stored.keys(), QStringList{root + "/b"});
}

// Runs as a child process of the next test. The DISABLED_ prefix keeps it out of an ordinary run,
// and the variable gives each child its own keys, such as "/p/first-0" to "/p/first-39".
TEST(ProjectsLibraryChild, DISABLED_MarkMany) {
    const QString prefix = qEnvironmentVariable("KESTRO_CHILD_PREFIX");
    for (int i = 0; i < 40; ++i)
        ProjectsLibrary::markUsed(QStringLiteral("/p/%1-%2").arg(prefix).arg(i), QDateTime::currentDateTime());
}

// Each record reads the stored dictionary, adds an entry and writes it back, so two processes
// could overwrite one another's additions. Two children with 40 distinct keys each must leave 80;
// a lost update would show as a smaller count.
TEST(ProjectsLibraryUse, TwoProcessesRecordingAtOnceKeepEveryEntry) {
    test::TempHome home;
    const auto results = test::runSelfConcurrently("ProjectsLibraryChild.DISABLED_MarkMany",
                                                   {{{"KESTRO_CHILD_PREFIX", "first"}},
                                                    {{"KESTRO_CHILD_PREFIX", "second"}}});
    for (const auto& r : results)
        EXPECT_TRUE(r.exitCode == 0 && !r.crashed && !r.timedOut) << r.out.toStdString();
    const QVariantMap stored = Shared::defaults().dictionary("projectLastUsed");
    EXPECT_EQ(stored.size(), 80);
}

TEST_F(Library, PresenceScansOneAtATimeAndAbandonsAHungOne) {
    const QString alpha = project("Alpha");
    // Shared pointers copied into the hook, because an abandoned scan can still be reading the
    // flags after the test body has returned.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto hang = std::make_shared<std::atomic<bool>>(false);
    env.scanTimeoutMs = 300;
    // An hour between timed scans, so that the scans counted below are those the test asks for.
    env.presenceIntervalMs = 3600 * 1000;
    env.scan = [this, release, hang](const QStringList& folders) {
        ++scans;
        while (*hang && !*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The key carries a trailing slash on purpose, while the lookup below uses the plain path:
        // the library has to tidy the keys a scan returns.
        return QMap<QString, ProjectPresence>{{folders.value(0) + "/", {hang->load() ? 9 : 1, {}}}};
    };
    auto library = make();
    library->reload();
    settle(*library);
    library->refreshPresence();
    settle(*library);
    EXPECT_EQ(library->presence().value(alpha), (ProjectPresence{1, {}}));

    *hang = true;
    // Counts are taken relative to this value, since the number of scans made while loading is not
    // what is being tested.
    const int before = scans;
    library->refreshPresence();
    // The flag must already be set when refreshPresence returns; the next call depends on it to be
    // dropped.
    ASSERT_TRUE(library->isScanning());
    library->refreshPresence(); // dropped while one is outstanding
    ASSERT_TRUE(test::waitFor([&] { return scans == before + 1; }));
    // Not back in time: abandoned, and its late result is dropped.
    ASSERT_TRUE(test::waitFor([&] { return !library->isScanning(); }, 30000));
    EXPECT_EQ(scans, before + 1);
    *hang = false;
    library->refreshPresence();
    ASSERT_TRUE(test::waitFor([&] { return scans == before + 2; }));
    settle(*library);
    *release = true;
    // The condition never holds, so this is a plain pause of 200 ms in which a late result could
    // still arrive.
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(library->presence().value(alpha), (ProjectPresence{1, {}}));
}

// A root where every scan hangs (a network mount gone away) starts two scans
// at most, whatever the timer asks, and none of them holds a thread that a
// reload waits for, however few cores there are; scans start again once
// one returns.
TEST_F(Library, HungScansHoldTwoThreadsAtMost) {
    project("Alpha");
    auto release = std::make_shared<std::atomic<bool>>(false);
    env.scanTimeoutMs = 100;
    env.presenceIntervalMs = 3600 * 1000;
    env.scan = [this, release](const QStringList&) {
        ++scans;
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return QMap<QString, ProjectPresence>{};
    };
    // Settles even though the hook never returns yet: after 100 ms the library gives up waiting
    // and isScanning() turns false, while the thread stays blocked.
    auto library = make();
    library->reload();
    ASSERT_TRUE(test::waitFor([&] { return !library->isReloading(); }, 30000));
    for (int round = 0; round < 5; ++round) {
        library->refreshPresence();
        ASSERT_TRUE(test::waitFor([&] { return !library->isScanning(); }, 30000)); // abandoned
    }
    // Construction, the reload and five refreshes still come to two scans, because abandoned ones
    // keep counting against the limit until they return.
    EXPECT_EQ(scans, 2);
    // Both scan threads are still blocked here, so this reload finishes only if it does not need
    // either of them.
    reload(*library);
    *release = true;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // Asked again on every poll, since a request made before the library has noticed a
            // returned scan is dropped.
            library->refreshPresence();
            return scans > 2;
        },
        30000));
    settle(*library);
}

// A project is online if its space app runs, or if its presence has a nonzero count or a port.
// Each of the first three folders meets one of these conditions, and "Idle" has an entry that
// meets none.
TEST_F(Library, OnlineFromRunningAppsOrPresence) {
    const QString app = project("App"), port = project("Port"), agent = project("Agent"), idle = project("Idle");
    fakePresence = {{port, {0, {3000}}}, {agent, {1, {}}}, {idle, {0, {}}}};
    const QString id = SpaceApps::bundleIdentifier(app);
    // On the bus the last part of the identifier gets an "s" in front, as a part of a D-Bus name
    // may not begin with a digit. The other two names have no space part and must not turn into
    // running apps.
    busNames = {"org.freedesktop.DBus", "com.quillmoor.kestro", "com.quillmoor.kestro.space.s" + id.section('.', -1)};
    auto library = make();
    library->refreshPresence();
    settle(*library);
    EXPECT_EQ(library->runningBundleIDs(), QSet<QString>{id});
    for (const QString& folder : {app, port, agent})
        EXPECT_TRUE(library->isOnline(folder + "/")) << folder.toStdString();
    EXPECT_FALSE(library->isOnline(idle));
}

TEST_F(Library, FollowsSpaceAppsOnTheBus) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    // Clears the fake so that names come from the real session bus.
    env.busNames = {};
    env.watchBus = true;
    auto library = make();
    const QString name = QStringLiteral("com.quillmoor.kestro.space.s0123456789ab");
    // No refresh follows: the library has to learn of the new name, and later of its release, from
    // the bus itself.
    ASSERT_TRUE(bus.registerService(name));
    EXPECT_TRUE(test::waitFor(
        [&] { return library->runningBundleIDs().contains("com.quillmoor.kestro.space.0123456789ab"); }, 30000));
    bus.unregisterService(name);
    // Other tests' space apps may share the bus: only this one must go.
    EXPECT_TRUE(test::waitFor(
        [&] { return !library->runningBundleIDs().contains("com.quillmoor.kestro.space.0123456789ab"); }, 30000));
}

TEST(ProjectSorting, NameAndDateOrders) {
    // Returns an invalid date, which must not matter when sorting by name.
    const auto noActivity = [](const QString&) { return QDateTime(); };
    const QStringList byName = {"/r/Name 10", "/r/B", "/r/Name 9", "/r/a"};
    EXPECT_EQ(ProjectSorting::sorted(byName, {ProjectSort::Name, true}, noActivity),
              (QStringList{"/r/a", "/r/B", "/r/Name 9", "/r/Name 10"}));
    EXPECT_EQ(ProjectSorting::sorted(byName, {ProjectSort::Name, false}, noActivity),
              (QStringList{"/r/Name 10", "/r/Name 9", "/r/B", "/r/a"}));

    // Unreadable dates (the distant past) first ascending, last descending;
    // equal dates keep the given order ascending and its reverse descending.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Two folders share the distant past and two share t, with /x five seconds later. Ascending
    // gives n1, n2, s1, s2, x; descending is the exact reverse, ties included.
    const QHash<QString, QDateTime> born = {{"/n1", ProjectSorting::distantPast()},
                                            {"/x", t.addSecs(5)},
                                            {"/n2", ProjectSorting::distantPast()},
                                            {"/s1", t},
                                            {"/s2", t}};
    const QStringList folders = {"/x", "/n1", "/s1", "/n2", "/s2"};
    // Counts the date lookups. One per folder means dates are fetched before comparing, not inside
    // the comparison, where each would be read repeatedly and could change midway through a sort.
    QHash<QString, int> reads;
    const auto created = [&](const QString& folder) {
        ++reads[folder];
        return born.value(folder);
    };
    EXPECT_EQ(ProjectSorting::sorted(folders, {ProjectSort::Created, true}, noActivity, created),
              (QStringList{"/n1", "/n2", "/s1", "/s2", "/x"}));
    for (const QString& folder : folders)
        EXPECT_EQ(reads.value(folder), 1) << folder.toStdString();
    EXPECT_EQ(ProjectSorting::sorted(folders, {ProjectSort::Created, false}, noActivity, created),
              (QStringList{"/x", "/s2", "/s1", "/n2", "/n1"}));
    const auto activity = [&](const QString& folder) { return born.value(folder); };
    EXPECT_EQ(ProjectSorting::sorted(folders, {ProjectSort::Recent, true}, activity),
              (QStringList{"/n1", "/n2", "/s1", "/s2", "/x"}));
    EXPECT_TRUE(ProjectSorting::sorted({}, {}, activity).isEmpty());

    // The file system's own creation dates.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("one"));
    const QDateTime read = ProjectSorting::creationDate(dir.filePath("one"));
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(ProjectSorting::creationDate(dir.filePath("none")), ProjectSorting::distantPast());
}

// Picking the current key flips its direction. Picking another key starts at that key's usual
// direction: ascending for Name, descending for Recent and Created. The flag in State means
// ascending, so true reads as "A to Z" or "Oldest First".
TEST(ProjectSorting, SortStates) {
    struct Case {
        State state;
        ProjectSort picked;
        State after;
        const char* name; // of `state`
    };
    const Case cases[] = {
        {{ProjectSort::Recent, false}, ProjectSort::Recent, {ProjectSort::Recent, true}, "Sort by Recent, Newest First"},
        {{ProjectSort::Recent, true}, ProjectSort::Name, {ProjectSort::Name, true}, "Sort by Recent, Oldest First"},
        {{ProjectSort::Name, true}, ProjectSort::Name, {ProjectSort::Name, false}, "Sort by Name, A to Z"},
        {{ProjectSort::Name, false}, ProjectSort::Created, {ProjectSort::Created, false}, "Sort by Name, Z to A"},
        {{ProjectSort::Created, false}, ProjectSort::Recent, {ProjectSort::Recent, false},
         "Sort by Date Created, Newest First"},
        {{ProjectSort::Created, true}, ProjectSort::Name, {ProjectSort::Name, true},
         "Sort by Date Created, Oldest First"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(c.state.selecting(c.picked), c.after) << c.name;
    }

    test::TempHome home;
    Defaults& domain = Defaults::domain("com.quillmoor.kestro.sorttest");
    EXPECT_EQ(State::load(domain), State{});
    // One unknown word and one known word in the wrong case: stored names are matched exactly, and
    // anything else falls back to Recent.
    for (const char* stored : {"size", "Name"}) {
        ASSERT_TRUE(domain.setValue("homeSort.v2", QString::fromUtf8(stored)).ok());
        EXPECT_EQ(State::load(domain).sort, ProjectSort::Recent) << stored;
    }
    // Descending is not what a fresh pick of Name gives, so the round trip succeeds only if the
    // direction is stored along with the key.
    const State chosen{ProjectSort::Name, false};
    chosen.store(domain);
    EXPECT_EQ(State::load(domain), chosen);
}

} // namespace
