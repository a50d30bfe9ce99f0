/*
 * Exercises the Projects widget from small pure helpers up to a live window: hex colours, detail
 * lines, tile measures, ranking, painted hit areas, snapshot timeline, accessible rows and screen
 * placement. Fixture helpers build projects and waiting items against one fixed clock, so relative
 * times and timestamps come out the same on each run. Layout tests paint into an off-screen image
 * and check the returned hit rectangles and links rather than pixels. Timeline and window tests
 * write an encoded snapshot to projects.json in a temporary home, let ProjectsTimeline read it,
 * and check the entry or the rows that follow. A changed file shows up there only after reload()
 * is called.
 */
#include "shared/KestroLink.h"
#include "widget/WidgetPainter.h"
#include "widget/WidgetParts.h"
#include "widget/WidgetWindow.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace kestro;
using namespace kestro::Widget;

namespace {

// A fixed whole-second instant in UTC; the helpers below subtract from it, so "1 hour ago" never
// depends on when the test runs.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC);

// Last use is set 3600 seconds before kNow, which is what gives "1 hour ago" in the detail lines.
// The path is derived from the name, so distinct names give distinct folders and links can be
// predicted as "/p/" plus the name.
ProjectsSnapshot::Project project(const QString& name, bool running = false, qint64 claudes = 0,
                                  QList<qint64> ports = {}) {
    ProjectsSnapshot::Project p;
    p.name = name;
    p.path = "/p/" + name;
    p.color = "147CA3";
    p.glyph = ProjectsSnapshot::Glyph::monogram(name.left(1).toUpper());
    p.isRunning = running;
    p.claudes = claudes;
    p.ports = std::move(ports);
    p.lastUsed = double(kNow.toSecsSinceEpoch()) - 3600;
    return p;
}

// The path is built the same way as in project(), and that shared path is what ties a waiting item
// to its project. The name passed here must therefore match the project's name.
ProjectsSnapshot::Waiting waiting(const QString& name, const QString& pane) {
    return {pane, "/p/" + name, "Question", "Which database?", double(kNow.toSecsSinceEpoch()) - 60};
}

QStringList names(const QList<ProjectsSnapshot::Project>& projects) {
    QStringList out;
    for (const auto& p : projects)
        out << p.name;
    return out;
}

// Paints one entry at the family's own size and keeps only the returned hit areas; the image is
// dropped. The painter is declared after the image so that it is destroyed first, as QPainter
// needs its device to outlive it.
QList<Hit> hits(const ProjectsSnapshot& snapshot, Family family) {
    QImage image(familySize(family), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    return paintEntry(p, {kNow, snapshot}, family, kNow);
}

} // namespace

// The text is read as a number, not as digit pairs: "FFF" is 0x000FFF, giving 0, 15, 255, and
// "FF00FF00" loses its top byte and gives 0, 255, 0. Leading and trailing # are stripped, but one
// in the middle fails. Signs are accepted if the value is not negative, and leading zeros do not
// count toward overflow. Whatever fails, such as the 33-bit "1FFFFFFFF", falls back to 20, 124,
// 163. Alpha is 255 in each case.
TEST(WidgetParts, ColorsFromHexStrings) {
    const struct {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"1E90FF", 30, 144, 255}, {"#1E90FF", 30, 144, 255}, {"##1E90FF###", 30, 144, 255},
        {"", 20, 124, 163},       {"###", 20, 124, 163},     {"1E90FG", 20, 124, 163},
        {"0x1E90FF", 20, 124, 163}, {" 1E90FF", 20, 124, 163}, {"1E#90FF", 20, 124, 163},
        {"FFF", 0, 15, 255},      {"+FF", 0, 0, 255},        {"-0", 0, 0, 0},
        {"-1", 20, 124, 163},     {"FF00FF00", 0, 255, 0},   {"1FFFFFFFF", 20, 124, 163},
        {"00000000FF", 0, 0, 255}, {"+", 20, 124, 163},      {"1e90ff", 30, 144, 255},
    };
    for (const auto& c : cases) {
        const QColor color = colorFromHex(c.text);
        EXPECT_EQ(QList<int>({color.red(), color.green(), color.blue(), color.alpha()}),
                  QList<int>({c.r, c.g, c.b, 255}))
            << c.text;
    }
    // The tile's top: 14 % toward white in OKLab, lighter but of the same hue.
    const QColor base = colorFromHex("147CA3");
    const QColor top = mixOklab(base, Qt::white, 0.14);
    EXPECT_GT(top.lightnessF(), base.lightnessF());
    // hueF() runs from 0 to 1 around the circle, so 0.03 allows about 11 degrees of drift.
    EXPECT_NEAR(top.hueF(), base.hueF(), 0.03);
    // Weights 0 and 1 must return the two inputs themselves. Comparing name() checks the 8-bit
    // channels, so tiny floating-point differences from the conversion do not matter.
    EXPECT_EQ(mixOklab(base, Qt::white, 0).name(), base.name());
    EXPECT_EQ(mixOklab(base, Qt::white, 1).name(), QColor(Qt::white).name());
}

// Agents and ports take precedence over the plain text: once either is present, text is empty,
// even for a running project such as "d". Without them a running project reads "Open" and an idle
// one shows its age. At most two ports are listed, so 3000, 5173, 8080 becomes ":3000 :5173". A
// negative agent count is treated as zero.
TEST(WidgetParts, DetailLines) {
    const struct {
        ProjectsSnapshot::Project project;
        QString agents, ports, text;
    } cases[] = {
        {project("a"), "", "", "1 hour ago"},
        {project("b", true), "", "", "Open"},
        {project("c", false, 1), "Claude", "", ""},
        {project("d", true, 2), "2 Claudes", "", ""},
        {project("e", false, 0, {3000}), "", ":3000", ""},
        {project("f", false, 0, {3000, 5173, 8080}), "", ":3000 :5173", ""},
        {project("g", false, 3, {8080}), "3 Claudes", ":8080", ""},
        {project("h", true, -1), "", "", "Open"},
        {project("i", false, -1), "", "", "1 hour ago"},
    };
    // The age text depends on the locale. The default is process-wide, so it stays in force for
    // tests that run later in the same process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases) {
        const DetailLine line = detailLine(c.project, kNow);
        EXPECT_EQ(line.agents, c.agents) << c.project.name.toStdString();
        EXPECT_EQ(line.ports, c.ports) << c.project.name.toStdString();
        EXPECT_EQ(line.text, c.text) << c.project.name.toStdString();
    }
    // The spoken form joins the parts that are present with a comma.
    EXPECT_EQ(detailLine(project("g", false, 3, {8080}), kNow).spoken(), "3 Claudes, :8080");
}

// Sizes scale with the tile's side: at 26 the radius is 0.27 × 26 = 7.02, a one-character monogram
// is 0.48 × 26 = 12.48 and a two-character one 0.4 × 26 = 10.4.
TEST(WidgetParts, TileMeasures) {
    EXPECT_NEAR(tileRadius(26), 7.02, 1e-9);
    EXPECT_NEAR(monogramFontSize("K", 26), 12.48, 1e-9);
    EXPECT_NEAR(monogramFontSize("KE", 26), 10.4, 1e-9);
    EXPECT_NEAR(monogramFontSize("🇫🇷", 26), 12.48, 1e-9); // one flag is one character
    // A letter plus a combining accent is two code units but one visible character, so it gets the
    // one-character size; counting QString length would give the smaller one.
    EXPECT_NEAR(monogramFontSize("e\u0301", 26), 12.48, 1e-9);
    EXPECT_NEAR(tileMarkSize(26).width(), 16.12, 1e-9);
    EXPECT_NEAR(tileMarkSize(26).height(), 11.2345, 1e-3);
    EXPECT_EQ(tileInk(true), QColor::fromRgbF(0, 0, 0, 0.82f));
    EXPECT_EQ(tileInk(false), QColor(Qt::white));
    EXPECT_EQ(familySize(Family::small), QSize(170, 170));
    EXPECT_EQ(familySize(Family::medium), QSize(364, 170));
    EXPECT_EQ(familySize(Family::large), QSize(364, 382));
}

TEST(WidgetParts, RankingTiersAndRowCounts) {
    ProjectsSnapshot s;
    // on2 is not marked running but has a port, which puts it in the same tier as on1. wait2 has
    // an agent as well as a waiting item, and the waiting item decides its tier.
    s.projects = {project("off1"), project("on1", true), project("wait1"), project("on2", false, 0, {80}),
                  project("off2"), project("wait2", false, 1)};
    s.waiting = {waiting("wait2", "w2"), waiting("wait1", "w1")};
    // Waiting projects come first, then active ones, then the rest. Within a tier the order
    // follows the project list, not the waiting list: wait1 precedes wait2 although s.waiting
    // names wait2 first.
    EXPECT_EQ(names(ranked(s)), QStringList({"wait1", "wait2", "on1", "on2", "off1", "off2"}));
    EXPECT_EQ(waitingFor(s, s.projects[2])->pane, "w1");
    EXPECT_FALSE(waitingFor(s, s.projects[0]));

    // Large: 8, 6, 5, 4 and 4 project rows for 0, 1, 2, 3 and 5 waiting items.
    const struct {
        int waiting, projectRows;
    } large[] = {{0, 8}, {1, 6}, {2, 5}, {3, 4}, {5, 4}};
    // Ten projects are more than the eight rows that fit, so the layout and not the data limits
    // the count. Waiting rows stop at three: with 5 items there are 3 reveal links and 4 project
    // rows, the same as with 3 items.
    for (const auto& c : large) {
        ProjectsSnapshot many;
        for (int i = 0; i < 10; ++i)
            many.projects << project(QStringLiteral("p%1").arg(i), i < 3);
        for (int i = 0; i < c.waiting; ++i)
            many.waiting << waiting(QStringLiteral("p%1").arg(i), QStringLiteral("pane%1").arg(i));
        const QList<Hit> shown = hits(many, Family::large);
        int reveals = 0, opens = 0;
        for (const Hit& h : shown)
            (h.link.host() == "reveal" ? reveals : opens)++;
        EXPECT_EQ(reveals, std::min(c.waiting, 3)) << c.waiting;
        EXPECT_EQ(opens, c.projectRows) << c.waiting;
        EXPECT_EQ(largeProjectRows(c.waiting), c.projectRows);
        // A hit area reaching past the widget's edge would belong to a row that is partly cut off.
        for (const Hit& h : shown)
            EXPECT_TRUE(QRectF(QPointF(), QSizeF(familySize(Family::large))).contains(h.rect)) << c.waiting;
    }

    // Medium: up to 4 rows; small: the whole widget, to the top project.
    EXPECT_EQ(hits(s, Family::medium).size(), 4);
    ProjectsSnapshot two;
    two.projects = {project("a"), project("b")};
    EXPECT_EQ(hits(two, Family::medium).size(), 2);
    const QList<Hit> small = hits(s, Family::small);
    ASSERT_EQ(small.size(), 1);
    // The small widget, unlike a medium project row, leads to the waiting pane itself when its top
    // project has one.
    EXPECT_EQ(small[0].link, KestroLink::reveal("w1", "/p/wait1").url());
    EXPECT_EQ(small[0].rect, QRectF(0, 0, 170, 170));
    EXPECT_EQ(hits(two, Family::small)[0].link, KestroLink::open("/p/a").url());
    // A project row links to its folder even while an agent waits in it.
    EXPECT_EQ(hits(s, Family::medium)[0].link, KestroLink::open("/p/wait1").url());
    EXPECT_TRUE(hits(s, Family::medium)[0].name.startsWith("\u2068wait1\u2069, Claude is waiting"));

    // No projects: the empty state in every family, waiting items or not.
    ProjectsSnapshot none;
    // The waiting item names a project that is not in the list, so it must not produce a row on
    // its own.
    none.waiting = {waiting("x", "px")};
    for (const Family f : {Family::small, Family::medium, Family::large})
        EXPECT_TRUE(hits(none, f).isEmpty());
}

TEST(WidgetParts, TimelineReadsTheFileAtStartOnTheSignalAndLater) {
    test::TempHome home;
    const QString file = home.file("projects.json");
    ProjectsTimeline::Environment env;
    env.snapshotPath = [file] { return std::optional<QString>(file); };
    env.now = [] { return kNow; };
    env.listen = false;
    ProjectsTimeline timeline(env);
    // The file has not been written yet: a missing file gives an empty snapshot, and the
    // constructor's attempt still counts as one read.
    EXPECT_EQ(timeline.entry().snapshot, ProjectsSnapshot{});
    EXPECT_EQ(timeline.entry().date, kNow);
    // The next reload falls 900 seconds, or 15 minutes, after the entry's date.
    EXPECT_EQ(timeline.reloadDate(), kNow.addSecs(900));
    EXPECT_EQ(timeline.reads(), 1);

    env.preview = true;
    ProjectsTimeline preview(env);
    // With no file to read, preview mode fills in four sample projects; their times are relative
    // to env.now, the last one a day earlier.
    EXPECT_EQ(names(preview.entry().snapshot.projects), QStringList({"Kestro", "Tide Garden", "Orchard", "Notes"}));
    EXPECT_EQ(preview.entry().snapshot.projects[3].lastUsed, double(kNow.toSecsSinceEpoch()) - 86400);

    // A file whose "waiting" is missing counts as no file, in a preview too.
    home.write("projects.json", R"({"projects":[]})");
    preview.reload();
    EXPECT_EQ(preview.entry().snapshot.projects.size(), 4);
    ProjectsSnapshot s;
    s.projects = {project("real")};
    // This snapshot has no waiting items and still loads, so encoded() must write the empty list
    // out rather than omit it.
    home.write("projects.json", s.encoded());
    preview.reload();
    EXPECT_EQ(preview.entry().snapshot, s);
    // One read from the constructor and one from each of the two reloads; the read that fell back
    // to the samples counts too.
    EXPECT_EQ(preview.reads(), 3);
}

// In the background the snapshot is read and decoded on a worker: the
// window keeps the last entry until the new one is there, and a reload
// asked for meanwhile follows the read under way.
TEST(WidgetParts, TimelineReadsInTheBackgroundAndKeepsTheLastEntry) {
    test::TempHome home;
    const QString file = home.file("projects.json");
    ProjectsSnapshot first;
    first.projects = {project("first")};
    home.write("projects.json", first.encoded());
    // Declared before the timeline, as are the counter and the callback's other captures, because
    // the worker uses them by reference and they must outlive it.
    std::mutex gate;
    std::atomic<int> readOnMain = 0;
    QThread* const main = QThread::currentThread();
    ProjectsTimeline::Environment env;
    env.snapshotPath = [file] { return std::optional<QString>(file); };
    env.listen = false;
    env.inBackground = true;
    env.load = [&](const std::optional<QString>& path) {
        // Counted before the gate is taken, so a load that wrongly ran on the main thread is
        // recorded before it blocks on the lock. The counter is atomic because the callback runs
        // on another thread.
        if (QThread::currentThread() == main)
            ++readOnMain;
        std::lock_guard held(gate);
        return ProjectsSnapshot::load(path);
    };
    // Held until the empty entry is seen: a read that ended before its
    // result was asked for is applied at once.
    gate.lock();
    ProjectsTimeline timeline(env);
    EXPECT_EQ(timeline.entry().snapshot, ProjectsSnapshot{});
    gate.unlock();
    ASSERT_TRUE(test::waitFor([&] { return timeline.reads() == 1; }, 30000));
    EXPECT_EQ(timeline.entry().snapshot, first);

    // A slow read: the first entry stays meanwhile.
    ProjectsSnapshot second;
    second.projects = {project("second")};
    home.write("projects.json", second.encoded());
    {
        // Holding the gate keeps the first reload's read unfinished while the second is requested.
        // The block must end before the wait below, or the worker could never get through.
        std::lock_guard holding(gate);
        timeline.reload();
        EXPECT_TRUE(timeline.isReading());
        timeline.reload();
        // Gives any result delivered through the event loop the chance to arrive, so the check
        // that follows would catch an early replacement.
        QCoreApplication::processEvents();
        EXPECT_EQ(timeline.entry().snapshot, first);
    }
    // The count goes from 1 to 3: the reload requested during a read is neither dropped nor merged
    // into it. Waiting for isReading() to clear as well makes sure no further read is pending.
    ASSERT_TRUE(test::waitFor([&] { return timeline.reads() == 3 && !timeline.isReading(); }, 30000));
    EXPECT_EQ(timeline.entry().snapshot, second);
    EXPECT_EQ(readOnMain.load(), 0);
}

// Three rows come from one waiting item and two projects: the item's own row first, then beta,
// raised by its waiting item, then alpha. Clicking passes each row's link to the callback, a
// reveal link for the item and an open link for the project.
TEST(WidgetParts, WindowRowsCarryNamesAndLinks) {
    test::TempHome home;
    const QString file = home.file("projects.json");
    ProjectsSnapshot s;
    s.projects = {project("alpha", true), project("beta")};
    s.waiting = {waiting("beta", "pane-b")};
    home.write("projects.json", s.encoded());
    ProjectsTimeline::Environment env;
    env.snapshotPath = [file] { return std::optional<QString>(file); };
    env.listen = false;
    ProjectsTimeline timeline(env);
    QList<QUrl> opened;
    WidgetWindow window(timeline, Family::large, [&](const QUrl& u) { opened << u; });
    ASSERT_EQ(window.rows().size(), 3);
    EXPECT_EQ(window.rows()[0]->accessibleName(), "Question, \u2068beta\u2069: Which database?");
    EXPECT_EQ(window.rows()[1]->accessibleName(), "\u2068beta\u2069, Claude is waiting");
    EXPECT_EQ(window.rows()[2]->accessibleName(), "\u2068alpha\u2069, Open");
    window.rows()[0]->click();
    window.rows()[2]->click();
    EXPECT_EQ(opened, QList<QUrl>({KestroLink::reveal("pane-b", "/p/beta").url(), KestroLink::open("/p/alpha").url()}));
    EXPECT_EQ(window.accessibleName(), "Kestro Projects");

    // A name cannot turn itself around or pass for other text: what it
    // hides shows escaped, and it stands apart from the words around it.
    s.projects = {project("\u202Egnp.exe", true), project("a\nb", true)};
    s.waiting.clear();
    home.write("projects.json", s.encoded());
    timeline.reload();
    ASSERT_EQ(window.rows().size(), 2);
    QStringList spoken;
    for (const auto* row : window.rows())
        spoken << row->accessibleName();
    // Sorting makes the check independent of row order; after the shared isolate mark, "<" sorts
    // before "a".
    spoken.sort();
    EXPECT_EQ(spoken, QStringList({"\u2068<U+202E>gnp.exe\u2069, Open", "\u2068a<U+000A>b\u2069, Open"}));
    s.projects = {project("alpha", true), project("beta")};

    // A new file replaces the rows.
    s.waiting.clear();
    home.write("projects.json", s.encoded());
    timeline.reload();
    EXPECT_EQ(window.rows().size(), 2);
}

TEST(WidgetParts, PlacesTheWidgetWhollyOnAScreenThatExists) {
    const QSize size(364, 170);
    const QRect primary(0, 27, 1600, 973);    // a panel bar above
    const QRect right(1600, 0, 1280, 1024);   // a second monitor
    // The default place is 24 pixels in from the top right of the first screen's usable area, here
    // (1212, 51).
    const QPoint corner(1600 - 364 - 24, 27 + 24);
    // A stored position that overlaps a screen is moved just far enough to fit: (1500, 950)
    // becomes (1236, 830), since the area ends at 1600 and 1000. When two screens are touched, the
    // larger share wins: from x = 1500, 100 pixels lie on the first and 264 on the second, so x
    // becomes 1600. A position touching no screen goes to the default corner, and with an empty
    // screen list it is returned unchanged.
    const struct {
        const char* what;
        std::optional<QPoint> stored;
        QList<QRect> screens;
        QPoint placed;
    } cases[] = {
        {"nothing kept", std::nullopt, {primary, right}, corner},
        {"kept and wholly on a screen", QPoint(100, 200), {primary, right}, QPoint(100, 200)},
        {"on the second screen", QPoint(2000, 500), {primary, right}, QPoint(2000, 500)},
        {"on a monitor since unplugged", QPoint(2000, 500), {primary}, corner},
        {"far off every screen", QPoint(5000, 5000), {primary, right}, corner},
        {"hanging over the bottom right", QPoint(1500, 950), {primary}, QPoint(1600 - 364, 1000 - 170)},
        {"under the panel bar", QPoint(10, 0), {primary}, QPoint(10, 27)},
        {"across two screens, more on the second", QPoint(1500, 100), {primary, right}, QPoint(1600, 100)},
        {"no screen at all", QPoint(5, 6), {}, QPoint(5, 6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeOnScreens(c.stored, size, c.screens), c.placed) << c.what;
}
