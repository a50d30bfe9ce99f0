#include "app/WidgetSnapshot.h"

#include "platform/ColorMath.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

// Projects /p/p00 … with what the test sets for each; every folder's space
// is the default theme named after the folder unless the test says so.
struct Library {
    QStringList folders;
    QHash<QString, bool> running;
    QHash<QString, ProjectPresence> presence;
    QHash<QString, QDateTime> used;
    QHash<QString, SpaceTheme> spaces;
    QList<AttentionItem> waiting;

    explicit Library(int count) {
        for (int i = 0; i < count; ++i) {
            const QString folder = QStringLiteral("/p/p%1").arg(i, 2, 10, QChar(u'0'));
            folders << folder;
            used[folder] = QDateTime::fromSecsSinceEpoch(1765000000 + i * 60, Qt::UTC);
        }
    }
    ProjectsSnapshot make() const {
        return WidgetSnapshot::make(
            folders, [this](const QString& f) { return running.value(f); },
            [this](const QString& f) { return presence.value(f); }, [this](const QString& f) { return used.value(f); },
            waiting, [this](const QString& f) { return spaces.value(f, SpaceTheme{}); });
    }
    static AttentionItem item(const QString& pane, const QString& folder) {
        return {pane, folder, "Which?", QDateTime::fromMSecsSinceEpoch(1765000000250LL, Qt::UTC), "d", {"a"}, "Question"};
    }
};

QStringList paths(const ProjectsSnapshot& s) {
    QStringList out;
    for (const auto& p : s.projects)
        out << p.path;
    return out;
}

QString p(int i) { return QStringLiteral("/p/p%1").arg(i, 2, 10, QChar(u'0')); }

// A writer over a Library with a clock the test moves and a count of the
// reload requests.
struct Writer {
    test::TempHome home;
    Library library{3};
    std::chrono::steady_clock::time_point clock{};
    int reloads = 0;
    QString file = home.file("group/projects.json");

    WidgetSnapshot::Environment environment(bool folderApp = false) {
        QDir().mkpath(home.file("group"));
        WidgetSnapshot::Environment e;
        e.projects = [this] { return library.folders; };
        e.isRunning = [this](const QString& f) { return library.running.value(f); };
        e.presence = [this](const QString& f) { return library.presence.value(f); };
        e.lastUsed = [this](const QString& f) { return library.used.value(f); };
        e.waiting = [this] { return library.waiting; };
        e.space = [](const QString&) { return SpaceTheme{}; };
        e.now = [this] { return clock; };
        e.snapshotPath = [this] { return std::optional<QString>(file); };
        e.reloadTimelines = [this] { ++reloads; };
        e.isFolderApp = folderApp;
        e.tickMs = 3600 * 1000; // the test ticks by hand
        return e;
    }
};

} // namespace

TEST(WidgetSnapshot, ListsOnlineAndWaitingProjectsFirstThenTheRecentUpTo12) {
    Library twenty(20);
    ProjectsSnapshot s = twenty.make();
    QStringList expected;
    for (int i = 19; i >= 8; --i)
        expected << p(i);
    EXPECT_EQ(paths(s), expected);

    // 15 online (by app, agents or ports) beat 5 more recent offline ones.
    for (int i = 0; i < 15; ++i) {
        if (i % 3 == 0)
            twenty.running[p(i)] = true;
        else if (i % 3 == 1)
            twenty.presence[p(i)] = {1, {}};
        else
            twenty.presence[p(i)] = {0, {8000 + i}};
    }
    s = twenty.make();
    ASSERT_EQ(s.projects.size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(s.projects[i].path, p(14 - i));
    EXPECT_EQ(s.projects[0].ports, QList<qint64>{8014});
    EXPECT_EQ(s.projects[1].claudes, 1);
    EXPECT_TRUE(s.projects[2].isRunning);

    // Equal dates keep the library's order; an offline waiting project comes
    // first; a waiting item of a folder that is not listed is left out.
    Library few(4);
    few.used[p(1)] = few.used[p(2)] = few.used[p(3)];
    few.waiting = {Library::item("outside", "/elsewhere"), Library::item("pane-0", p(0))};
    s = few.make();
    EXPECT_EQ(paths(s), QStringList({p(0), p(1), p(2), p(3)}));
    ASSERT_EQ(s.waiting.size(), 1);
    EXPECT_EQ(s.waiting[0], (ProjectsSnapshot::Waiting{"pane-0", p(0), "Question", "Which?", 1765000000.25}));
    EXPECT_EQ(s.projects[3].lastUsed, 1765000000.0 + 180);
}

TEST(WidgetSnapshot, NamesGlyphsAndInksComeFromTheSpace) {
    Library library(4);
    SpaceTheme blank;
    blank.name = QStringLiteral("  \t ");
    blank.icon = SpaceIcon::monogram();
    library.spaces[p(0)] = blank;
    SpaceTheme named;
    named.name = QStringLiteral(" Tide garden ");
    named.icon = SpaceIcon::monogram();
    library.spaces[p(1)] = named;
    SpaceTheme symbol;
    symbol.icon = SpaceIcon::symbol("book.fill");
    library.spaces[p(2)] = symbol;
    SpaceTheme emoji;
    emoji.icon = SpaceIcon::emoji("🚀");
    library.spaces[p(3)] = emoji;
    const ProjectsSnapshot s = library.make();
    const auto project = [&](int i) { return *s.project(p(i)); };
    EXPECT_EQ(project(0).name, "p00");
    EXPECT_EQ(project(0).glyph, ProjectsSnapshot::Glyph::monogram("P"));
    EXPECT_EQ(project(1).name, "Tide garden");
    EXPECT_EQ(project(1).glyph, ProjectsSnapshot::Glyph::monogram("TG"));
    EXPECT_EQ(project(2).glyph, ProjectsSnapshot::Glyph::symbol("book.fill"));
    EXPECT_EQ(project(3).glyph, ProjectsSnapshot::Glyph::emoji("🚀"));
    EXPECT_EQ(project(0).color, ColorMath::hexString(SpaceTheme{}.accent()));

    const struct {
        const char* hex;
        bool dark;
    } inks[] = {{"#147CA3", false}, {"#D9B232", true}, {"#FFFFFF", true}, {"#000000", false}};
    for (const auto& ink : inks)
        EXPECT_EQ(WidgetSnapshot::darkInk(QColor(ink.hex)), ink.dark) << ink.hex;
    EXPECT_FALSE(WidgetSnapshot::darkInk(QColor()));
}

TEST(WidgetSnapshot, WritesChangesAtMostEveryTenSecondsAndRetriesFailures) {
    Writer w;
    WidgetSnapshot writer(w.environment());
    writer.start();
    writer.start();
    EXPECT_EQ(writer.findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(w.reloads, 1);
    const QByteArray first = test::readAll(w.file);
    EXPECT_EQ(ProjectsSnapshot::decode(first).value(), w.library.make());
    EXPECT_EQ(test::modeOf(w.file), 0600u);

    // Nothing changed: no write, tick after tick.
    for (int i = 0; i < 5; ++i) {
        w.clock += 5s;
        writer.update();
    }
    EXPECT_EQ(w.reloads, 1);

    // A change long after the last write is written at once; one 3 s after
    // that write waits for the first tick 10 s after it.
    w.library.presence[p(2)] = {1, {}};
    writer.update();
    EXPECT_EQ(w.reloads, 2);
    const auto written = w.clock;
    w.clock += 3s;
    w.library.running[p(0)] = true;
    writer.update();
    w.clock = written + 9999ms;
    writer.update();
    EXPECT_EQ(w.reloads, 2);
    EXPECT_FALSE(ProjectsSnapshot::load(w.file)->project(p(0))->isRunning);
    w.clock = written + 10s;
    writer.update();
    EXPECT_EQ(w.reloads, 3);
    EXPECT_TRUE(ProjectsSnapshot::load(w.file)->project(p(0))->isRunning);

    // A write that fails changes nothing and is tried again.
    w.library.running[p(1)] = true;
    w.clock += 10s;
    QFile::remove(w.file);
    QDir().mkpath(w.file); // a folder where the file goes: the rename fails
    writer.update();
    EXPECT_EQ(w.reloads, 3);
    EXPECT_FALSE(writer.written()->project(p(1))->isRunning);
    QDir(w.file).removeRecursively();
    w.clock += 5s;
    writer.update();
    EXPECT_EQ(w.reloads, 4);
    EXPECT_EQ(ProjectsSnapshot::load(w.file), w.library.make());

    // A restart with the same projects reads the file and writes nothing.
    WidgetSnapshot again(w.environment());
    again.start();
    EXPECT_EQ(w.reloads, 4);
    EXPECT_EQ(again.written(), w.library.make());
}

TEST(WidgetSnapshot, ASpaceAppOrAMissingContainerWritesNothing) {
    Writer w;
    WidgetSnapshot folderApp(w.environment(true));
    folderApp.start();
    EXPECT_FALSE(folderApp.isStarted());
    EXPECT_FALSE(QFile::exists(w.file));

    WidgetSnapshot::Environment e = w.environment();
    e.snapshotPath = [] { return std::nullopt; };
    WidgetSnapshot host(e);
    host.start();
    EXPECT_TRUE(host.isStarted());
    EXPECT_EQ(w.reloads, 0);
    EXPECT_FALSE(host.written());
}

namespace {
class ReloadSpy : public QObject {
    Q_OBJECT
public:
    QStringList kinds;
    ReloadSpy() {
        QDBusConnection::sessionBus().connect(QString(), AppGroup::reloadPath, AppGroup::reloadInterface,
                                              AppGroup::reloadSignal, this, SLOT(record(QString)));
    }
public Q_SLOTS:
    void record(const QString& kind) { kinds << kind; }
};
} // namespace

TEST(WidgetSnapshot, EachWriteSendsOneReloadSignal) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    ReloadSpy spy;
    Writer w;
    WidgetSnapshot::Environment e = w.environment();
    e.reloadTimelines = &WidgetSnapshot::sendReloadTimelines;
    WidgetSnapshot writer(e);
    writer.start();
    ASSERT_TRUE(test::waitFor([&] { return spy.kinds.size() == 1; }, 20000));
    w.clock += 10s;
    writer.update(); // unchanged
    w.library.presence[p(2)] = {2, {}};
    writer.update();
    ASSERT_TRUE(test::waitFor([&] { return spy.kinds.size() == 2; }, 20000));
    EXPECT_EQ(spy.kinds, QStringList({"KestroProjects", "KestroProjects"}));
}

#include "WidgetSnapshotTest.moc"
