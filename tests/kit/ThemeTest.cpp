/*
 * Pins theme colours to exact values, resolving the scheme-dependent ones with false for light and
 * true for dark, and checks which ink is picked for a background.
 */
#include "kit/Theme.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(Theme, FixedAndDynamicColours) {
    EXPECT_EQ(Theme::brand().name(), "#147ca3");
    EXPECT_EQ(Theme::mark().name(), "#c04638");
    EXPECT_EQ(Theme::markInk().name(), "#f4f0ec");
    EXPECT_EQ(Theme::Terminal::background().resolve(false).name(), "#f7f7f8");
    EXPECT_EQ(Theme::Terminal::background().resolve(true).name(), "#1a1a1c");
    EXPECT_EQ(Theme::Syntax::tag(), Theme::Syntax::keyword());
    EXPECT_EQ(Theme::Syntax::marker().resolve(true).name(), "#5dbbe0");
    const QColor lightCode = Theme::Syntax::codeBackground().resolve(false);
    const QColor darkCode = Theme::Syntax::codeBackground().resolve(true);
    // rgb() fills the top byte with full opacity, so the mask leaves only the colour; alpha is
    // checked apart, with room for 8-bit rounding (0.05 becomes 13/255, about 0.051).
    EXPECT_EQ(lightCode.rgb() & 0xFFFFFF, 0x000000u);
    EXPECT_NEAR(lightCode.alphaF(), 0.05, 0.003);
    EXPECT_EQ(darkCode.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(darkCode.alphaF(), 0.07, 0.003);
}

TEST(Theme, MarkInkOnABackground) {
    struct Case {
        QColor background;
        const char* ink;
    };
    // One blue step off the mark (1/255, about 0.004) still gets the mark's ink; sixteen red steps
    // (about 0.063) do not. An invalid colour gets white.
    const Case cases[] = {
        {QColor(0xC0, 0x46, 0x38), "#f4f0ec"},
        {QColor(0xC0, 0x46, 0x39), "#f4f0ec"}, // within 0.01 of the mark
        {QColor(0xB0, 0x46, 0x38), "#ffffff"},
        {QColor(Qt::black), "#ffffff"},
        {QColor(Qt::white), "#1d1d1f"},
        {QColor(0xFF, 0xFF, 0x00), "#1d1d1f"},
        {QColor(), "#ffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Theme::markInk(c.background).name(), c.ink) << c.background.name().toStdString();
}
