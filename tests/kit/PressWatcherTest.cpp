#include "kit/PressWatcher.h"
#include "support/WindowWaits.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

TEST(PressWatcher, SeesEachPressInsideTheViewOnce) {
    QWidget window;
    auto* view = new QWidget(&window);
    auto* outside = new QWidget(&window);
    view->setGeometry(0, 0, 200, 200);
    outside->setGeometry(200, 0, 100, 200);
    int presses = 0;
    watchPresses(view, Qt::LeftButton | Qt::RightButton, [&] { ++presses; });
    // Put in after the watch began, two levels down; plain widgets ignore
    // presses, so each is offered up through the view as well.
    auto* inner = new QWidget(new QWidget(view));
    inner->parentWidget()->setGeometry(10, 10, 100, 100);
    inner->setGeometry(10, 10, 50, 50);
    // A window of its own that the view opened is not inside it.
    auto* popup = new QWidget(view, Qt::Tool);
    popup->resize(50, 50);
    window.resize(300, 200);
    window.show();
    popup->show();
    ASSERT_TRUE(test::waitExposed(&window));

    QTest::mouseClick(inner, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(view, Qt::RightButton);
    EXPECT_EQ(presses, 2);
    QTest::mouseClick(inner, Qt::MiddleButton);
    QTest::mouseClick(outside, Qt::LeftButton);
    QTest::mouseClick(popup, Qt::LeftButton);
    EXPECT_EQ(presses, 2);
}
