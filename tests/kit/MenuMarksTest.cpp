#include "kit/MenuMarks.h"

#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "support/WindowWaits.h"

#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Whether the text of the item draws in red: a pixel with far more red
// than green and blue.
bool drawsRed(QMenu& menu, QAction* action) {
    const QImage image = menu.grab(menu.actionGeometry(action)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) > 60)
                return true;
        }
    return false;
}

} // namespace

// A marked item reads red on a light and a dark menu; the others keep the
// menu's text colour.
TEST(MenuMarks, ADestructiveItemDrawsInRedOnLightAndDarkMenus) {
    for (const bool dark : {false, true}) {
        QWidget window;
        WindowAppearance::setWindowAppearance(&window, dark);
        QMenu menu(&window);
        QAction* keep = menu.addAction(QStringLiteral("Duplicate"));
        QAction* trash = menu.addAction(QStringLiteral("Move to Trash"));
        MenuMarks::markDestructive(trash);
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(test::waitExposed(&menu));
        EXPECT_TRUE(MenuMarks::isDestructive(trash));
        EXPECT_FALSE(MenuMarks::isDestructive(keep));
        EXPECT_TRUE(drawsRed(menu, trash)) << dark;
        EXPECT_FALSE(drawsRed(menu, keep)) << dark;
        menu.hide();
    }
}
