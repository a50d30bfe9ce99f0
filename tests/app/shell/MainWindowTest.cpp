#include "app/shell/MainWindow.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestro;

TEST(MainWindow, FirstSizeFitsTheScreen) {
    struct Case {
        QSize room, size;
    };
    const Case cases[] = {
        {{2560, 1400}, {1180, 780}}, // room to spare
        {{1280, 690}, {1180, 690}},  // 1920 × 1080 at 1.5× less a panel
        {{960, 510}, {960, 510}},    // 1920 × 1080 at 2×
        {{600, 400}, {640, 420}},    // smaller than the minimum: the minimum
        {{}, {1180, 780}},           // no screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::firstSize(c.room), c.size) << c.room.width() << "x" << c.room.height();
}

TEST(MainWindow, OneWindowAtItsFirstLaunchSize) {
    MainWindow* first = MainWindow::showMain();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Kestro"));
    // 1180 × 780 where the screen has room for it (the offscreen one is
    // smaller).
    const QSize room = first->screen()->availableGeometry().size();
    EXPECT_EQ(first->size(), QSize(std::min(1180, room.width()), std::min(780, room.height())));
    EXPECT_EQ(first->minimumSize(), QSize(640, 420));
    first->resize(100, 100);
    EXPECT_EQ(first->size(), QSize(640, 420));

    // Asking again brings the same window forward.
    EXPECT_EQ(MainWindow::showMain(), first);
    EXPECT_EQ(MainWindow::current(), first);
    delete first;
    EXPECT_EQ(MainWindow::current(), nullptr);
}
