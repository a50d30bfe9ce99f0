#include "platform/FixedFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace kestro;

// A desktop theme left at its defaults can name its proportional text font
// as the fixed-width one: terminals and code then take fontconfig's
// monospace instead, at the size the desktop asked for.
TEST(FixedFont, AProportionalDesktopChoiceGivesWayToMonospaceAtItsSize) {
    QFont proportional(QStringLiteral("DejaVu Sans"));
    if (QFontInfo(proportional).family() != QLatin1String("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    ASSERT_FALSE(FixedFont::isMonospaced(proportional));

    const struct {
        const char* name;
        double points;
        int pixels;
    } cases[] = {{"points", 12, -1}, {"pixels", -1, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFont desktop = proportional;
        if (c.pixels > 0)
            desktop.setPixelSize(c.pixels);
        else
            desktop.setPointSizeF(c.points);
        const QFont chosen = FixedFont::from(desktop);
        EXPECT_TRUE(FixedFont::isMonospaced(chosen)) << QFontInfo(chosen).family().toStdString();
        EXPECT_EQ(chosen.pixelSize(), desktop.pixelSize());
        EXPECT_EQ(chosen.pointSizeF(), desktop.pointSizeF());
    }
}

TEST(FixedFont, AMonospacedDesktopChoiceStands) {
    QFont desktop(QStringLiteral("monospace"));
    desktop.setPointSizeF(10.5);
    ASSERT_TRUE(FixedFont::isMonospaced(desktop)) << QFontInfo(desktop).family().toStdString();
    const QFont chosen = FixedFont::from(desktop);
    EXPECT_EQ(chosen.family(), desktop.family());
    EXPECT_EQ(chosen.pointSizeF(), desktop.pointSizeF());
    // One hint for every fixed-width font, so none is resolved twice.
    EXPECT_EQ(chosen.styleHint(), QFont::Monospace);
    EXPECT_TRUE(FixedFont::isMonospaced(FixedFont::system()));
}
