#include "kit/ShownChildrenAccessible.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestro {
namespace {

QStringList heard(QWidget* widget) {
    QStringList out;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        out << child->text(QAccessible::Name);
        EXPECT_EQ(node->indexOfChild(child), i);
    }
    return out;
}

// Only children that are not hidden are heard, in their order, also when
// the container's interface was made before; a child shown again is heard
// again.
TEST(ShownChildrenAccessible, HiddenChildrenLeaveTheTree) {
    QWidget container;
    container.setAccessibleName(QStringLiteral("Box"));
    (void)QAccessible::queryAccessibleInterface(&container);
    auto* first = new QLabel(QStringLiteral("first"), &container);
    auto* second = new QLabel(QStringLiteral("second"), &container);
    new QLabel(QStringLiteral("third"), &container);
    second->hide();
    ShownChildrenAccessible::apply(&container);
    container.show();
    EXPECT_EQ(heard(&container), (QStringList{"first", "third"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&container)->text(QAccessible::Name), "Box");
    second->show();
    first->hide();
    EXPECT_EQ(heard(&container), (QStringList{"second", "third"}));
}

} // namespace
} // namespace kestro
