#include "kit/ListAccessible.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScopeGuard>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Three painted rows, 20 high, in a list 40 high: the third lies below it.
// The middle row is a folder, open; a press selects a row.
class Painted : public QWidget, public ListItems {
public:
    Painted() {
        resize(100, 40);
        setAccessibleName(QStringLiteral("Things"));
        ListAccessible::apply(this, this, QAccessible::Tree);
    }

    QStringList names{"one", "two", "three"};
    int selected = 0;

    int itemCount() const override { return int(names.size()); }
    QAccessible::Role itemRole(int) const override { return QAccessible::TreeItem; }
    QString itemText(int row, QAccessible::Text text) const override {
        return text == QAccessible::Name ? names.value(row) : QString();
    }
    QAccessible::State itemState(int row) const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = row == selected;
        s.expandable = row == 1;
        s.expanded = row == 1;
        return s;
    }
    QRect itemScreenRect(int row) const override { return {mapToGlobal(QPoint(0, row * 20)), QSize(100, 20)}; }
    std::optional<int> itemAtScreen(const QPoint& point) const override {
        const QPoint at = mapFromGlobal(point);
        return at.y() >= 0 && at.y() < itemCount() * 20 ? std::optional(at.y() / 20) : std::nullopt;
    }
    bool canPress(int row) const override { return row != 2; }
    void press(int row) override { selected = row; }
};

TEST(ListAccessible, PaintedRowsAreHeardAsItems) {
    Painted list;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Tree);
    EXPECT_EQ(face->text(QAccessible::Name), "Things");
    ASSERT_EQ(face->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = face->child(i);
        EXPECT_EQ(item->text(QAccessible::Name), list.names[i]);
        EXPECT_EQ(item->role(), QAccessible::TreeItem);
        EXPECT_EQ(item->parent(), face);
        EXPECT_EQ(face->indexOfChild(item), i);
        EXPECT_EQ(face->child(i), item); // the same item while rows stay
    }
    EXPECT_TRUE(face->child(0)->state().selected);
    EXPECT_TRUE(face->child(1)->state().expanded);
    EXPECT_FALSE(face->child(1)->state().offscreen);
    EXPECT_TRUE(face->child(2)->state().offscreen);
    EXPECT_EQ(face->childAt(list.mapToGlobal(QPoint(5, 25)).x(), list.mapToGlobal(QPoint(5, 25)).y()), face->child(1));

    // The press action, where the row takes one.
    QAccessibleActionInterface* action = face->child(1)->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(list.selected, 1);
    EXPECT_TRUE(face->child(2)->actionInterface()->actionNames().isEmpty());

    // Rows that went are no longer heard; indexes are answered anew.
    const QAccessible::Id third = QAccessible::uniqueId(face->child(2));
    list.names.removeFirst();
    ListAccessible::itemsChanged(&list);
    EXPECT_EQ(QAccessible::accessibleInterface(third), nullptr);
    EXPECT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), "two");
}

// Rows that are widgets speak for themselves; the hidden ones are not heard.
TEST(ListAccessible, WidgetRowsAreHeardInTheListsOrder) {
    QWidget list;
    QList<QWidget*> rows;
    for (const char* name : {"a", "b", "c"})
        rows << new QPushButton(QString::fromLatin1(name), &list);
    // Heard in the list's order, not in the order they were made.
    std::reverse(rows.begin(), rows.end());
    ListAccessible::apply(&list, QAccessible::List, [&] { return rows; });
    rows[1]->hide();
    list.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    EXPECT_EQ(face->role(), QAccessible::List);
    QStringList heard;
    for (int i = 0; i < face->childCount(); ++i) {
        heard << face->child(i)->text(QAccessible::Name);
        EXPECT_EQ(face->child(i)->role(), QAccessible::Button);
        EXPECT_EQ(face->indexOfChild(face->child(i)), i);
    }
    EXPECT_EQ(heard, (QStringList{"c", "a"}));
}

// A list readied in its base's constructor, whose rows the class built on it
// gives: nothing may read the rows before they exist, not even Qt's own
// accessibility log as it files a new interface away.
class BaseList : public QWidget, public ListItems {
public:
    BaseList() { ListAccessible::apply(this, this, QAccessible::List); }
};

class TwoRows : public BaseList {
public:
    int itemCount() const override { return 2; }
};

TEST(ListAccessible, ABaseReadiesTheListBeforeItsRowsExist) {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.cache.debug=true"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    TwoRows list;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    EXPECT_EQ(face->childCount(), 2);
}

} // namespace
} // namespace kestro
