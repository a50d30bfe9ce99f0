#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

TEST(WindowAppearance, AWindowMayHaveItsOwn) {
    auto& a = Appearance::shared();
    a.setPortalValues(false, true);
    QWidget window;
    QWidget child(&window);
    EXPECT_FALSE(WindowAppearance::isDark(&child));
    QSignalSpy changed(&a, &Appearance::changed);
    WindowAppearance::setWindowAppearance(&window, true);
    EXPECT_TRUE(WindowAppearance::isDark(&child));
    EXPECT_EQ(changed.count(), 1);
    a.setPortalValues(true, true);
    WindowAppearance::setWindowAppearance(&window, false);
    EXPECT_FALSE(WindowAppearance::isDark(&child));
    WindowAppearance::setWindowAppearance(&window, std::nullopt);
    EXPECT_TRUE(WindowAppearance::isDark(&child));
    a.setPortalValues(std::nullopt, std::nullopt);
}
