#include "app/shell/SidebarMarks.h"
#include "app/shell/UsageCard.h"
#include "attention/ClaudeUsage.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

using Change = GitStatus::Change;

GitStatus::Snapshot snapshot(int changes, int ahead) {
    GitStatus::Snapshot s;
    s.branch = "main";
    s.ahead = ahead;
    for (int i = 0; i < changes; ++i)
        s.changes.insert(QString("/p/f%1").arg(i), Change::modified);
    return s;
}

// A local date and time, the way the user's clock shows it.
QDateTime local(int day, int hour, int minute) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

UsageLimit limit(const QString& label, double used, std::optional<QDateTime> resets = std::nullopt) {
    return UsageLimit{label, used, resets, std::nullopt};
}

} // namespace

TEST(BranchBadge, SentenceAndAbsence) {
    const struct {
        int changes, ahead;
        const char* sentence;
    } cases[] = {
        {0, 0, "On branch main, nothing to commit"},
        {1, 0, "On branch main, 1 uncommitted change"},
        {3, 1, "On branch main, 3 uncommitted changes, 1 commit not pushed"},
        {0, 2, "On branch main, nothing to commit, 2 commits not pushed"},
        {2, -1, "On branch main, 2 uncommitted changes"},
    };
    for (const auto& c : cases) {
        const BranchBadge badge(snapshot(c.changes, c.ahead), 1);
        EXPECT_TRUE(badge.isShown());
        EXPECT_EQ(badge.tooltip(), c.sentence);
    }
    GitStatus::Snapshot noBranch;
    noBranch.ahead = 1;
    noBranch.changes.insert("/p/f", Change::added);
    for (const auto& s : {std::optional<GitStatus::Snapshot>(), std::optional(noBranch)}) {
        const BranchBadge badge(s, 1);
        EXPECT_FALSE(badge.isShown());
        EXPECT_EQ(badge.tooltip(), "");
        EXPECT_EQ(badge.width(500), 0);
    }
}

TEST(GitDot, ColourAndTooltipPerChange) {
    const QColor amber(226, 163, 59), green(76, 184, 106), red(229, 83, 75);
    const struct {
        Change change;
        QColor color;
        const char* tip;
    } cases[] = {
        {Change::modified, amber, "Modified"},
        {Change::added, green, "Added"},
        {Change::untracked, green, "Untracked"},
        {Change::conflicted, red, "Conflict"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GitDot::color(c.change), c.color);
        EXPECT_EQ((GitDot{c.change, false, 6}.tooltip()), c.tip);
    }
    EXPECT_EQ((GitDot{std::nullopt, true, 6}.tooltip()), "Contains uncommitted changes");
}

TEST(UsageBar, PercentWarningAndFill) {
    const QColor amber(226, 163, 59), red(229, 83, 75);
    const struct {
        double used;
        const char* percent;
        std::optional<QColor> warning;
        double fill; // of a 200-wide bar at zoom 1
    } cases[] = {
        {0, "0%", std::nullopt, 0},      {0.004, "0%", std::nullopt, 4},   {0.75, "75%", std::nullopt, 150},
        {0.7501, "75%", amber, 150.02},  {0.9, "90%", amber, 180},         {0.9001, "90%", red, 180.02},
        {0.999, "99%", red, 199.8},      {1.3, "100%", red, 200},          {-0.2, "0%", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageBar::percent(c.used), c.percent) << c.used;
        EXPECT_EQ(UsageBar::warning(c.used), c.warning) << c.used;
        EXPECT_NEAR(UsageBar::fillWidth(c.used, 200, 1), c.fill, 1e-9) << c.used;
    }
    EXPECT_DOUBLE_EQ(UsageBar::fillWidth(0.004, 200, 1.5), 6);
}

TEST(UsageBar, ResetTextsInAFixedLocale) {
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now = local(10, 9, 0); // a Tuesday
    const struct {
        UsageLimit limit;
        std::optional<QString> text;
    } cases[] = {
        {limit("Session", 0.42, local(10, 15, 30)), "15:30"},
        {limit("Week", 0.42, local(10, 15, 30)), "15:30"},
        {limit("Session", 0.42, local(11, 15, 30)), "Wed 15:30"},
        {limit("Week", 0.42, local(11, 15, 30)), "Wed"},
        {limit("Week", 0.42), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageBar::resetText(c.limit, now, gb), c.text) << c.limit.label.toStdString();
    EXPECT_EQ(UsageBar::detailText(limit("Session", 0.42, local(10, 15, 30)), now, gb), "42% · resets 15:30");
    EXPECT_EQ(UsageBar::detailText(limit("Week", 1.0), now, gb), "100%");
    // A 12-hour locale writes its own clock.
    EXPECT_EQ(UsageBar::resetText(limit("Session", 0, local(10, 15, 30)), now, QLocale(QLocale::English, QLocale::UnitedStates)),
              "3:30\u202FPM");
}

TEST(UsageCard, StaleAfterAnHourAndTooltipLines) {
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now = local(10, 9, 0);
    EXPECT_TRUE(UsageCard::isStale(std::nullopt, now));
    EXPECT_FALSE(UsageCard::isStale(now.addSecs(-3600), now));
    EXPECT_TRUE(UsageCard::isStale(now.addSecs(-3601), now));

    const QList<UsageLimit> limits = {limit("Session", 0.42, local(10, 15, 30)), limit("Week", 0.1)};
    UsageCard::Account full{"Ada", "ada@example.com", "Max", "20x"};
    EXPECT_EQ(UsageCard::tooltip(full, limits, now.addSecs(-300), now, gb),
              "Ada (ada@example.com) · Max 20x\n"
              "Session: 42% used, resets Tuesday, 10 Mar, 15:30\n"
              "Week: 10% used\n"
              "Updated 5 minutes ago");
    EXPECT_EQ(UsageCard::tooltip(UsageCard::Account{std::nullopt, std::nullopt, "Pro", std::nullopt}, {limits[1]},
                                 now.addSecs(-3601), now, gb),
              "Pro\nWeek: 10% used\nUpdated 1 hour ago. Run /usage in Claude to refresh.");
    // No account at all and no update time: the limits alone.
    EXPECT_EQ(UsageCard::tooltip({}, {limits[1]}, std::nullopt, now, gb), "Week: 10% used");
}

TEST(UsageCard, HiddenWithoutLimitsAndRemembersCollapsing) {
    test::TempHome home;
    ClaudeUsage::Services services;
    services.now = [] { return QDateTime::currentDateTime(); };
    services.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
    UsageReader::Snapshot next;
    next.accountName = "Ada";
    services.read = [&next](const QDateTime&, const QList<UsageReader::Reading>&) { return next; };
    services.demoActive = [] { return false; };
    ClaudeUsage usage(services);
    Defaults& own = Defaults::domain("sidebar.test.own");
    Zoom zoom(Defaults::domain("sidebar.test.zoom"));

    UsageCard card(usage, own, zoom);
    EXPECT_TRUE(card.isHidden());
    next.session = limit("Session", 0.5);
    next.updatedAt = QDateTime::currentDateTime();
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return usage.session().has_value(); }));
    EXPECT_FALSE(card.isHidden());
    EXPECT_EQ(card.bars().size(), 1);
    EXPECT_FALSE(card.isCollapsed());

    card.toggle();
    EXPECT_TRUE(card.isCollapsed());
    EXPECT_EQ(own.value("usageCardCollapsed"), QVariant(true));
    UsageCard again(usage, own, zoom);
    EXPECT_TRUE(again.isCollapsed());
}
