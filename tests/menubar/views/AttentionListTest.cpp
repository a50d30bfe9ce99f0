/*
 * Checks how waiting agents are listed: closed, as a stack with one row on top, and open, as a
 * column of rows. Each test fills a WaitingAgents, builds the list over its tracker, then changes
 * the agents, the expanded state or the pointer and reads back the result. The agents are declared
 * before the list, so they outlive it. Tests that read the layout straight after a change hold a
 * ReducedMotion; the one that follows the spring turns it off and waits.
 */
#include "menubar/views/AttentionList.h"
#include "menubar/views/AttentionRow.h"
#include "WaitingAgents.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <QAccessible>

#include <gtest/gtest.h>

using namespace kestro;
using test::WaitingAgents;

namespace {

// The list in a sidebar-like column, shown.
struct Shown {
    QWidget column;
    AttentionList* list;
    explicit Shown(WaitingAgents& w) {
        auto* layout = new QVBoxLayout(&column);
        list = new AttentionList(*w.tracker, w.host(), &column);
        layout->addWidget(list);
        layout->addStretch();
        column.resize(260, 400);
        column.show();
    }
};

// Writes each row as a short word: the last two characters of the id, then the count if there is a
// badge. Seven stacked agents give "07x7".
QStringList ids(const QList<AttentionRow*>& rows) {
    QStringList out;
    for (const AttentionRow* row : rows)
        out << row->item().id.right(2) + (row->showsCount() ? "x" + QString::number(row->count()) : QString());
    return out;
}

} // namespace

TEST(AttentionList, StackOrColumnByCount) {
    test::ReducedMotion reduced; // the spring lands at once
    struct Case {
        int count;
        bool expanded;
        const char* rows; // pane numbers, newest first; "x5" a count badge
        int edges;
        int extra; // padding for the card edges under the stack
        const char* more;
    };
    // An open column holds at most six rows: with seven agents the oldest, 01, drops out and the
    // label counts it. Closed, five and seven agents both show two edges, and each edge adds 4 to
    // the height. An extra of -1 skips the height check.
    const Case cases[] = {
        {0, false, "", 0, 0, nullptr},
        {0, true, "", 0, 0, nullptr},
        {1, false, "01", 0, 0, nullptr},
        {1, true, "01", 0, 0, nullptr},
        {2, false, "02x2", 1, 4, nullptr},
        {2, true, "02 01", 0, -1, nullptr},
        {5, false, "05x5", 2, 8, nullptr},
        {5, true, "05 04 03 02 01", 0, -1, nullptr},
        {6, true, "06 05 04 03 02 01", 0, -1, nullptr},
        {7, false, "07x7", 2, 8, nullptr},
        {7, true, "07 06 05 04 03 02", 0, -1, "1 more waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.expanded ? " expanded" : " collapsed"));
        WaitingAgents w;
        w.putHere(c.count);
        Shown s(w);
        s.list->setExpanded(c.expanded);
        EXPECT_EQ(ids(s.list->visibleRows()).join(' '), QString::fromLatin1(c.rows));
        EXPECT_EQ(s.list->cardEdges(), c.edges);
        // Comes first, because the extra of 0 in these cases would otherwise ask for the height of
        // a row.
        if (c.count == 0) {
            EXPECT_EQ(s.list->sizeHint().height(), 0); // takes no room
        } else if (c.extra >= 0) {
            EXPECT_EQ(s.list->sizeHint().height(), AttentionRow::kHeight + c.extra + AttentionList::kPadding);
        }
        EXPECT_EQ(s.list->moreLabel()->isVisible(), c.more != nullptr);
        // A screen reader hears the rows that show and no others: the
        // stack's hidden cards would speak other agents' questions.
        QStringList heard, shownNames;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(s.list);
        for (int i = 0; i < node->childCount(); ++i)
            heard << node->child(i)->text(QAccessible::Name);
        for (const AttentionRow* row : s.list->visibleRows())
            shownNames << row->accessibleName();
        if (c.more)
            shownNames << QString::fromLatin1(c.more);
        // Sorted because the order of the children doesn't matter here. A name heard twice would
        // still fail, since the lists keep duplicates.
        heard.sort();
        shownNames.sort();
        EXPECT_EQ(heard, shownNames);
        if (c.more) {
            EXPECT_EQ(s.list->moreLabel()->text(), QString::fromLatin1(c.more));
        }
    }
}

TEST(AttentionList, ColumnRowsAreSpacedAndTheListGrowsToHoldThem) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    w.putHere(3);
    Shown s(w);
    s.list->setExpanded(true);
    const QList<AttentionRow*> rows = s.list->visibleRows();
    ASSERT_EQ(rows.size(), 3);
    // The first row sits at y 0, so three rows and two gaps end at the last row's bottom and
    // kPadding lies below it.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.at(i)->y(), i * (AttentionRow::kHeight + AttentionList::kRowSpacing));
    EXPECT_EQ(s.list->sizeHint().height(),
              3 * AttentionRow::kHeight + 2 * AttentionList::kRowSpacing + AttentionList::kPadding);
}

TEST(AttentionList, ANewAgentTakesTheTopOfTheStack) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    w.putHere(1);
    Shown s(w);
    EXPECT_EQ(ids(s.list->visibleRows()).join(' '), "01");
    // The list hears of this through the tracker; nothing is called on the list before its rows
    // are read.
    w.put(2, "/work/elsewhere", "New one");
    EXPECT_EQ(ids(s.list->visibleRows()).join(' '), "02x2");
    EXPECT_EQ(s.list->cardEdges(), 1);
    // Rows of other projects are listed too, only not as "Claude".
    EXPECT_EQ(s.list->visibleRows().at(0)->senderName(), "elsewhere");
    s.list->setExpanded(true);
    EXPECT_EQ(s.list->visibleRows().at(1)->senderName(), "Claude");

    // Leaving puts the stack back; an agent that stops waiting goes.
    s.list->setExpanded(false);
    // The older agent moves up, and with one left the badge goes: "01", not "01x1".
    w.remove(2);
    EXPECT_EQ(ids(s.list->visibleRows()).join(' '), "01");
    w.remove(1);
    EXPECT_TRUE(s.list->visibleRows().isEmpty());
}

TEST(AttentionList, OpensOnASpringUnderThePointer) {
    test::ReducedMotion animated(false);
    WaitingAgents w;
    w.putHere(3);
    Shown s(w);
    ASSERT_TRUE(test::waitExposed(&s.column));
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), s.list->mapToGlobal(QPointF(20, 10)));
    QApplication::sendEvent(s.list, &enter);
    EXPECT_TRUE(s.list->isExpanded());
    EXPECT_LT(s.list->opening(), 1);
    ASSERT_TRUE(test::waitFor([&] { return s.list->opening() == 1; }, 10000));
    EXPECT_EQ(s.list->visibleRows().size(), 3);
    EXPECT_EQ(s.list->cardEdges(), 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(s.list, &leave);
    EXPECT_FALSE(s.list->isExpanded());
    // The expanded state flips at once but the rows travel back, so the stack is read only when
    // opening is 0 again.
    ASSERT_TRUE(test::waitFor([&] { return s.list->opening() == 0; }, 10000));
    EXPECT_EQ(ids(s.list->visibleRows()).join(' '), "03x3");
}

TEST(AttentionList, ARowRevealsItsAgent) {
    test::ReducedMotion reduced;
    WaitingAgents w;
    w.putHere(3);
    Shown s(w);
    s.list->setExpanded(true);
    // Needs the open column, as a stack has just one row to pick from. The order is 03 02 01, so
    // index 1 is pane 2.
    AttentionRow* middle = s.list->visibleRows().at(1);
    QTest::mouseClick(middle, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(w.calls, QStringList{"reveal " + test::pane(2)});
}
