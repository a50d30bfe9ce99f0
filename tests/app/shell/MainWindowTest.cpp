#include "app/shell/MainWindow.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(MainWindow, OneWindowAtItsFirstLaunchSize) {
    MainWindow* first = MainWindow::showMain();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Kestro"));
    EXPECT_EQ(first->size(), QSize(1180, 780));
    EXPECT_EQ(first->minimumSize(), QSize(640, 420));
    first->resize(100, 100);
    EXPECT_EQ(first->size(), QSize(640, 420));

    // Asking again brings the same window forward.
    EXPECT_EQ(MainWindow::showMain(), first);
    EXPECT_EQ(MainWindow::current(), first);
    delete first;
    EXPECT_EQ(MainWindow::current(), nullptr);
}
