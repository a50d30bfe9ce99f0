#include "app/Theme.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(Theme, FixedAndDynamicColours) {
    EXPECT_EQ(Theme::brand().name(), "#147ca3");
    EXPECT_EQ(Theme::brandNS(), Theme::brand());
    EXPECT_EQ(Theme::markNS().name(), "#c04638");
    EXPECT_EQ(Theme::markInk().name(), "#f4f0ec");
    EXPECT_EQ(Theme::Terminal::background().resolve(false).name(), "#f7f7f8");
    EXPECT_EQ(Theme::Terminal::background().resolve(true).name(), "#1a1a1c");
    EXPECT_EQ(Theme::Syntax::tag(), Theme::Syntax::keyword());
    EXPECT_EQ(Theme::Syntax::marker().resolve(true).name(), "#5dbbe0");
    const QColor lightCode = Theme::Syntax::codeBackground().resolve(false);
    const QColor darkCode = Theme::Syntax::codeBackground().resolve(true);
    EXPECT_EQ(lightCode.rgb() & 0xFFFFFF, 0x000000u);
    EXPECT_NEAR(lightCode.alphaF(), 0.05, 0.003);
    EXPECT_EQ(darkCode.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(darkCode.alphaF(), 0.07, 0.003);
}
