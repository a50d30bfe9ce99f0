/*
 * Feeds portal values to the one shared Appearance object and reads back its dark mode and reduced
 * motion answers. State outlives a test, so both end by setting the values to nullopt.
 */
#include "platform/Appearance.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestro;

TEST(Appearance, PortalThenPaletteDecide) {
    auto& a = Appearance::shared();
    QSignalSpy changed(&a, &Appearance::changed);
    a.setPortalValues(true, true);
    EXPECT_TRUE(a.systemIsDark());
    a.setPortalValues(false, true);
    EXPECT_FALSE(a.systemIsDark());
    EXPECT_GE(changed.count(), 1);
    a.setPortalValues(std::nullopt, std::nullopt);
}

TEST(Appearance, ReduceMotionFromTheDesktopOrTheEnvironment) {
    auto& a = Appearance::shared();
    qunsetenv("KESTRO_REDUCE_MOTION");
    a.setPortalValues(std::nullopt, std::nullopt);
    EXPECT_FALSE(a.reduceMotion());
    a.setPortalValues(std::nullopt, false);
    EXPECT_TRUE(a.reduceMotion());
    a.setPortalValues(std::nullopt, true);
    EXPECT_FALSE(a.reduceMotion());
    // Set after the last setPortalValues call, so the variable must take effect without another
    // one and outweigh the portal's true.
    qputenv("KESTRO_REDUCE_MOTION", "1");
    EXPECT_TRUE(a.reduceMotion());
    qunsetenv("KESTRO_REDUCE_MOTION");
    a.setPortalValues(std::nullopt, std::nullopt);
}
