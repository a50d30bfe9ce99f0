#include "menubar/MenuBarList.h"

#include "projects/ProjectSort.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestro;

namespace {

const QDateTime kNoon = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

MenuBarEntry entry(const QString& name, const QString& folderName = QString(), bool running = false,
                   int hoursAgo = -1) {
    MenuBarEntry e;
    e.folder = QStringLiteral("/p/") + (folderName.isEmpty() ? name : folderName);
    e.name = name;
    e.isRunning = running;
    e.lastActivity = hoursAgo < 0 ? ProjectSorting::distantPast() : kNoon.addSecs(-3600LL * hoursAgo);
    return e;
}

QStringList names(const QList<MenuBarEntry>& rows) {
    QStringList out;
    for (const MenuBarEntry& e : rows)
        out << e.name;
    return out;
}

UsageLimit limit(const QString& label, double used) {
    UsageLimit l;
    l.label = label;
    l.used = used;
    return l;
}

} // namespace

TEST(MenuBarList, ScoresTheFirstOccurrenceByWhatComesBefore) {
    struct Case {
        const char* name;
        const char* folder;
        const char* query;
        int score; // -1: no match
    };
    const Case cases[] = {
        {"app-tools", "x", "app", 2},  {"My App", "x", "app", 1},   {"web_app", "x", "app", 1},
        {"MyApp", "x", "app", 0},      {"v2app", "x", "app", 0},    {"Notes", "my-app", "app", 1},
        {"Notes", "x", "app", -1},     {"Café", "x", "cafe", 2},    {"CAFE", "x", "café", 2},
        {"Notes.café", "x", "CAFE", 1}, {"naïve", "x", "NAIVE", 2}, {"x", "x", "", -1},
        // Only the first occurrence counts: after "a" here, not after "-".
        {"abar-bar", "x", "bar", 0},   {"abar-bar", "bar-tools", "bar", 2},
        // The character before is a whole code point: an emoji is no letter,
        // a letter outside the BMP is one.
        {"🚀app", "x", "app", 1},      {"𝐀app", "x", "app", 0},
        {"日本語アプリ", "x", "アプリ", 0}, {"日本 アプリ", "x", "アプリ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.folder << " ~ " << c.query);
        const auto got = MenuBarList::score(entry(QString::fromUtf8(c.name), QString::fromUtf8(c.folder)),
                                            QString::fromUtf8(c.query));
        EXPECT_EQ(got.value_or(-1), c.score);
    }
}

TEST(MenuBarList, SearchModeRanksEveryMatchAndBreaksTies) {
    QList<MenuBarEntry> many;
    for (int i = 1; i <= 30; ++i)
        many << entry(QStringLiteral("Project %1").arg(i));
    many << entry("Other");
    EXPECT_EQ(MenuBarList::rows(many, "proj", 8).size(), 30); // the limit is for recent mode only

    // Equal scores: running first, then newer activity, then the name with
    // numbers by value; score wins over all of them.
    const QList<MenuBarEntry> tied = {
        entry("Project 10"), entry("Project 2"), entry("old", "project-old", false, 48),
        entry("new", "project-new", false, 1), entry("runs", "project-runs", true, 100),
        entry("my project", "x", true, 0),
    };
    EXPECT_EQ(names(MenuBarList::rows(tied, "  project\n", 8)),
              QStringList({"runs", "new", "old", "Project 2", "Project 10", "my project"}));
    EXPECT_TRUE(MenuBarList::rows(tied, "zz", 8).isEmpty());
}

TEST(MenuBarList, RecentModeListsRunningProjectsThenFillsTheLimit) {
    struct Case {
        int running;
        int others;
        int rows;
    };
    for (const Case c : {Case{3, 12, 8}, Case{10, 5, 10}, Case{0, 12, 8}, Case{0, 3, 3}, Case{8, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << c.running << " running, " << c.others << " others");
        QList<MenuBarEntry> all;
        for (int i = 0; i < c.others; ++i)
            all << entry(QStringLiteral("idle %1").arg(i), {}, false, i + 1);
        for (int i = 0; i < c.running; ++i)
            all << entry(QStringLiteral("run %1").arg(i), {}, true, 50 - i);
        const QList<MenuBarEntry> got = MenuBarList::rows(all, "   ", 8);
        ASSERT_EQ(got.size(), c.rows);
        for (int i = 0; i < c.rows; ++i) {
            // Running ones first, newest first; the others newest first.
            const QString want = i < c.running ? QStringLiteral("run %1").arg(c.running - 1 - i)
                                               : QStringLiteral("idle %1").arg(i - c.running);
            EXPECT_EQ(got[i].name, want) << i;
        }
    }
    // Unknown activity goes last within its part, in name order.
    const QList<MenuBarEntry> unknown = {entry("b"), entry("A 10"), entry("a 9"), entry("seen", {}, false, 5),
                                         entry("r2", {}, true), entry("r1", {}, true, 3)};
    EXPECT_EQ(names(MenuBarList::rows(unknown, "", 8)), QStringList({"r1", "r2", "seen", "a 9", "A 10", "b"}));
    EXPECT_TRUE(MenuBarList::rows({}, "", 8).isEmpty());
}

TEST(MenuBarList, MovesTheSelectionWithoutWrapping) {
    struct Case {
        std::optional<int> from;
        int step;
        int count;
        std::optional<int> to;
    };
    const Case cases[] = {
        {std::nullopt, 1, 0, std::nullopt}, {3, -1, 0, std::nullopt}, {std::nullopt, 1, 4, 0},
        {std::nullopt, -1, 4, 3},           {0, -1, 4, 0},            {3, 1, 4, 3},
        {1, 1, 4, 2},                       {6, -1, 4, 3},            {6, 1, 4, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarList::moved(c.from, c.step, c.count), c.to)
            << c.from.value_or(-1) << " " << c.step << " of " << c.count;
}

TEST(MenuBarList, SummarisesPresence) {
    struct Case {
        qint64 claudes;
        QList<qint64> ports;
        const char* text; // nullptr: none
    };
    const Case cases[] = {
        {0, {}, nullptr},
        {1, {}, "1 Claude"},
        {3, {}, "3 Claude"},
        {2, {3000, 8080}, "2 Claude · :3000 :8080"},
        {0, {3000, 5173, 8080, 8081, 9000}, ":3000 :5173 :8080 +2"},
        {0, {3000, 5173, 8080}, ":3000 :5173 :8080"},
    };
    for (const Case& c : cases) {
        const auto got = MenuBarList::summary(ProjectPresence{c.claudes, c.ports});
        if (c.text)
            EXPECT_EQ(got.value_or("(none)"), QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
}

TEST(MenuBarList, UsageLineRoundsAndCapsEachKnownLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> session;
        std::optional<double> week;
        const char* text;
    };
    const Case cases[] = {
        {0.42, 0.07, "Session 42% · Week 7%"},
        {0.994, std::nullopt, "Session 99%"},
        {0.125, std::nullopt, "Session 13%"},
        {std::nullopt, 1.7, "Week 100%"},
        {-0.2, std::nullopt, "Session 0%"},
        {std::nullopt, std::nullopt, nullptr},
        // A share that is not a number leaves its limit out.
        {nan, 0.5, "Week 50%"},
        {inf, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<UsageLimit> session, week;
        if (c.session)
            session = limit("Session", *c.session);
        if (c.week)
            week = limit("Week", *c.week);
        const auto got = MenuBarList::usageLine(session, week);
        if (c.text)
            EXPECT_EQ(got.value_or("(none)"), QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
}
