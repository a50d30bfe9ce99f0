#include "kit/PaintedList.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Rows named by letters: a tall first row, then rows 20 high, 2 apart.
class Letters : public PaintedList {
public:
    Letters() : PaintedList(QAccessible::List) {
        setInsets(4, 10);
        resize(100, 60);
    }

    QStringList rows{"a", "b", "c", "d", "e"};
    QStringList clicked;

    int rowCount() const override { return int(rows.size()); }
    void click(int row) override { clicked << rows[row]; }
    void change() { relayout(); }

protected:
    double rowTop(int row) const override { return row == 0 ? 0 : 32 + (row - 1) * 22; }
    double rowHeight(int row) const override { return row == 0 ? 30 : 20; }
    int scrollStep() const override { return 22; }
    QString hoverKey(int row) const override { return rows[row]; }
    void paintRow(QPainter&, int) override {}
    QString toolTipAt(const QPointF& point) const override {
        const auto row = rowAt(point);
        return row ? rows[*row] : QString();
    }
};

TEST(PaintedList, RowsArePlacedFoundAndPressed) {
    Letters list;
    list.show();
    EXPECT_EQ(list.rowRect(0), QRectF(4, 0, 92, 30));
    EXPECT_EQ(list.rowRect(2), QRectF(4, 54, 92, 20));
    EXPECT_EQ(list.contentHeight(), 32 + 4 * 22 - 2 + 10);
    struct Case {
        QPointF at;
        std::optional<int> row;
    };
    const Case cases[] = {
        {{10, 0}, 0}, {{10, 29}, 0}, {{10, 31}, std::nullopt}, // the gap under a row
        {{10, 32}, 1}, {{10, 117}, 4}, {{10, 118}, std::nullopt}, // below the last
        {{2, 40}, std::nullopt}, {{98, 40}, std::nullopt},      // the insets
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.rowAt(c.at), c.row) << c.at.x() << "," << c.at.y();

    // Scrolled: places move with the content.
    list.scrollToRow(4);
    EXPECT_EQ(list.rowRect(4).bottom(), list.viewport()->height());
    EXPECT_EQ(list.rowAt(QPointF(10, list.rowRect(4).top() + 1)), 4);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(4).center().toPoint());
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.rowRect(3).center().toPoint());
    EXPECT_EQ(list.clicked, QStringList{"e"});
    // Screen readers press rows the same way.
    QAccessible::queryAccessibleInterface(&list)->child(1)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(list.clicked, (QStringList{"e", "b"}));
}

// A row's tooltip is a name from outside: markup in it shows as written.
TEST(PaintedList, TooltipsShowRowTextAsItStands) {
    Letters list;
    list.rows = {"<b>x</b>", "a &amp; b", "<img src=\"/tmp/x.png\">", "&lt;i&gt;", "plain",
                 "<i>a</i>  long, " + QString(200, u'y')};
    list.resize(100, 200);
    list.show();
    for (int row = 0; row < list.rowCount(); ++row) {
        const QPoint at = list.rowRect(row).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        EXPECT_EQ(test::shownToolTip(QToolTip::text()), list.rows[row]);
    }
    QToolTip::hideText();
}

// The hover stays on its row while rows come above it, and leaves with the
// pointer.
TEST(PaintedList, TheHoverFollowsItsRow) {
    Letters list;
    list.show();
    list.setHoveredRow(2);
    EXPECT_TRUE(list.isHovered(2));
    list.rows.insert(0, "z");
    list.change();
    EXPECT_FALSE(list.isHovered(2));
    EXPECT_TRUE(list.isHovered(3));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    EXPECT_FALSE(list.hasHover());
}

} // namespace
} // namespace kestro
