#include "kit/PlainToolTip.h"

#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestro {
namespace {

const QString kMarkup = QStringLiteral("<b>bold & <i>x.js");

// Screen readers hear a tooltip of outside text as it stands, not as the
// escaped markup that makes it show so, whatever it held before.
TEST(PlainToolTip, ScreenReadersHearTheTextAsItStands) {
    QLabel label;
    for (const QString& text : {kMarkup, QStringLiteral("plain"), QStringLiteral("a &amp; b"), QString(), kMarkup}) {
        SCOPED_TRACE(text.toStdString());
        setPlainToolTip(&label, text);
        EXPECT_EQ(test::shownToolTip(label.toolTip()), text);
        EXPECT_EQ(test::heardDescription(&label), text);
    }
}

// A description the widget gave itself stays, before and after; one it sets
// later replaces the tooltip's.
TEST(PlainToolTip, AWidgetsOwnDescriptionStays) {
    QPushButton button;
    button.setAccessibleDescription(QStringLiteral("Opens the project"));
    setPlainToolTip(&button, kMarkup);
    EXPECT_EQ(test::heardDescription(&button), "Opens the project");

    QPushButton later;
    setPlainToolTip(&later, kMarkup);
    later.setAccessibleDescription(QStringLiteral("Copies the path"));
    setPlainToolTip(&later, QStringLiteral("<i>other"));
    EXPECT_EQ(test::heardDescription(&later), "Copies the path");
    EXPECT_EQ(test::shownToolTip(later.toolTip()), "<i>other");
}

// An action's tooltip shows as it stands; a menu item is never described by
// it, and an item of a list (a combo box's) by its description role alone.
TEST(PlainToolTip, ActionsAndItemsAreNotHeardAsMarkup) {
    QMenu menu;
    QAction* action = menu.addAction(QStringLiteral("Mode"));
    setPlainToolTip(action, kMarkup);
    EXPECT_EQ(test::shownToolTip(action->toolTip()), kMarkup);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&menu)->child(0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(QAccessible::Name), "Mode");
    EXPECT_FALSE(item->text(QAccessible::Description).contains("&lt;"));

    QComboBox box;
    box.addItem(QStringLiteral("Mono"));
    setPlainItemToolTip(&box, 0, kMarkup);
    EXPECT_EQ(test::shownToolTip(box.itemData(0, Qt::ToolTipRole).toString()), kMarkup);
    box.show();
    box.showPopup();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
    ASSERT_TRUE(list);
    QAccessibleInterface* cell = list->child(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), "Mono");
    EXPECT_EQ(cell->text(QAccessible::Description), kMarkup);
    box.hidePopup();
}

} // namespace
} // namespace kestro
