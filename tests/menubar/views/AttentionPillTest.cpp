/*
 * Checks the pill that names the oldest waiting agent and offers them all in a count menu. Each
 * test puts agents into a WaitingAgents, builds a pill over its tracker, then reads its texts,
 * clicks it or follows its animation; clicks are checked through the recorded calls. Agents come
 * oldest first here, so the pill itself stands for pane 1 and menu index 2 is pane 3.
 */
#include "menubar/views/AttentionPill.h"
#include "WaitingAgents.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using test::WaitingAgents;

namespace {

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

} // namespace

TEST(AttentionPill, NamesTheOldestAndCountsTheOthers) {
    test::ReducedMotion reduced;
    struct Case {
        const char* what;
        int count;
        bool hasFolder;
        const char* label;
        int trailing;
        const char* others; // the count menu's label; none with a single agent
    };
    // An agent of the window's own folder is "Claude"; without a window folder the same agent goes
    // by its project, "here". The count leaves out the named agent, so three give "+2", and with
    // the count button there the trailing padding is 4 instead of 10.
    const Case cases[] = {
        {"none", 0, true, "", 10, nullptr},
        {"one here", 1, true, "Claude asks", 10, nullptr},
        {"three", 3, true, "Claude asks", 4, "+2"},
        {"no folder", 1, false, "here asks", 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaitingAgents w;
        if (!c.hasFolder)
            w.windowFolder.reset();
        w.putHere(c.count);
        QWidget row;
        auto* pill = new AttentionPill(*w.tracker, w.host(), &row);
        // Without a shown parent isVisible() would be false in every case, whatever the pill
        // itself decided.
        row.show();
        EXPECT_EQ(pill->isVisible(), c.count > 0);
        EXPECT_EQ(pill->label(), QString::fromLatin1(c.label));
        if (c.count == 0)
            continue;
        EXPECT_EQ(pill->trailingPadding(), c.trailing);
        EXPECT_EQ(test::shownToolTip(pill->mainButton()->toolTip()), "here: Question 1");
        EXPECT_EQ(pill->mainButton()->accessibleName(), "Claude is waiting: Question 1");
        EXPECT_EQ(pill->countButton()->isVisible(), c.others != nullptr);
        if (!c.others)
            continue;
        EXPECT_EQ(pill->countButton()->text(), QString::fromLatin1(c.others));
        EXPECT_EQ(pill->countButton()->accessibleName(), QString::fromLatin1(c.others));
        EXPECT_EQ(pill->countMenu()->accessibleName(), QString::fromLatin1(c.others));
        EXPECT_EQ(pill->countButton()->toolTip(), QStringLiteral("%1 Claudes are waiting").arg(c.count));
        // The menu lists the oldest too, and the tooltip above counts all three, though the button
        // says "+2".
        EXPECT_EQ(titles(pill->countMenu()), (QStringList{"here: Question 1", "here: Question 2", "here: Question 3"}));
    }
}

TEST(AttentionPill, OtherProjectsGoByTheirSpaceName) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    WaitingAgents::name("/work/billing", "  Billing ");
    w.put(1, "/work/billing", "Deploy?");
    QWidget row;
    // Declared after its parent, so it is destroyed first and row doesn't delete it a second time.
    AttentionPill pill(*w.tracker, w.host(), &row);
    EXPECT_EQ(pill.label(), "Billing asks");
    EXPECT_EQ(test::shownToolTip(pill.mainButton()->toolTip()), "Billing: Deploy?");
}

TEST(AttentionPill, ClicksRevealTheOldestOrTheChosenOne) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    w.putHere(3);
    QWidget row;
    auto* pill = new AttentionPill(*w.tracker, w.host(), &row);
    row.show();
    QTest::mouseClick(pill->mainButton(), Qt::LeftButton);
    EXPECT_EQ(w.calls, QStringList{"reveal " + test::pane(1)});
    // Cleared so that the next check sees the menu's call alone.
    w.calls.clear();
    pill->countMenu()->actions().at(2)->trigger();
    EXPECT_EQ(w.calls, QStringList{"reveal " + test::pane(3)});
    // The pill keeps what it shows until the tracker says otherwise.
    EXPECT_EQ(pill->countButton()->text(), "+2");
}

TEST(AttentionPill, AgentTextsAreShownLiterally) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    WaitingAgents::name("/work/ab", "A&B");
    // Qt can take the tags for rich text in a tooltip and the "&" for a shortcut mark in a menu,
    // so the two places need different escaping.
    w.put(1, "/work/ab", "<b>x</b> &y");
    w.put(2, "/work/ab", "tab\there");
    QWidget row;
    AttentionPill pill(*w.tracker, w.host(), &row);
    EXPECT_EQ(pill.label(), "A&B asks");
    EXPECT_EQ(test::shownToolTip(pill.mainButton()->toolTip()), "A&B: <b>x</b> &y");
    EXPECT_EQ(test::heardDescription(pill.mainButton()), "A&B: <b>x</b> &y");
    EXPECT_EQ(pill.mainButton()->accessibleName(), "Claude is waiting: <b>x</b> &y");
    // "&&" shows as one "&"; a tab would start the shortcut column.
    EXPECT_EQ(titles(pill.countMenu()), (QStringList{"A&&B: <b>x</b> &&y", "A&&B: tab here"}));
}

TEST(AttentionPill, TheDotPulsesUnlessMotionIsReduced) {
    WaitingAgents w;
    w.putHere(1);
    {
        // The block ends this setting, and the first pill with it, before motion is turned on
        // below.
        test::ReducedMotion reduced;
        QWidget row;
        auto* pill = new AttentionPill(*w.tracker, w.host(), &row);
        EXPECT_EQ(pill->pulse(), 0);
        row.show();
        EXPECT_FALSE(pill->isPulsing());
        EXPECT_EQ(pill->pulse(), 1); // still, at its large end
    }
    test::ReducedMotion animated(false);
    QWidget row;
    auto* pill = new AttentionPill(*w.tracker, w.host(), &row);
    row.show();
    EXPECT_TRUE(pill->isPulsing());
    ASSERT_TRUE(test::waitFor([&] { return pill->pulse() > 0.5; }, 10000));
    // Passing 0.5 upwards and then downwards shows that the pulse comes back; a single rise would
    // satisfy only the first wait.
    ASSERT_TRUE(test::waitFor([&] { return pill->pulse() < 0.5; }, 10000));

    // The last agent going takes the pill away, shrinking.
    w.remove(1);
    // The label empties at once, while the pill stays until the shrinking ends and then has no
    // effect left on it.
    EXPECT_TRUE(pill->label().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return pill->isHidden(); }, 10000));
    EXPECT_EQ(pill->graphicsEffect(), nullptr);
}
