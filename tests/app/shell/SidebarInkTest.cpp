// Secondary text and tertiary marks over a space's backdrop, grain
// included, in every space colour at low, middle and full intensity, in
// dark and light windows: text reaches 4.5:1 and marks 3:1 wherever any
// shade of the ink can, and is the full ink where none can.
#include "kit/ChromeScheme.h"
#include "kit/SidebarInk.h"
#include "platform/ColorMath.h"
#include "spaces/SpaceTheme.h"
#include "spaces/views/SpaceBackdrop.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

TEST(SidebarInk, SecondaryTextAndMarksReadOnEverySpacesBackdrop) {
    const QColor card = QColor(255, 255, 255, int(0.08 * 255)); // the usage card's fill in a dark chrome
    for (int color = 0; color <= int(SpaceColor::slate); ++color)
        for (const double intensity : {0.0, 0.5, 1.0})
            for (const bool windowDark : {true, false}) {
                SpaceTheme space;
                space.color = SpaceColor(color);
                space.intensity = intensity;
                space.grain = 1;
                const bool chromeDark = chromeIsDark(space.frameColor(windowDark, 0));
                const SidebarInk::Backdrop backdrop = SpaceBackdrop::inkBackdrop(space, windowDark);
                QWidget view;
                setChromeScheme(&view, chromeDark);
                SidebarInk::setBackdrop(&view, backdrop);
                const QColor layer = chromeDark ? card : QColor(Qt::transparent);
                const struct {
                    const char* what;
                    QColor ink;
                    QColor layer;
                    double least;
                } inks[] = {
                    {"secondary text", SidebarInk::secondary(&view), Qt::transparent, 4.5},
                    {"tertiary mark", SidebarInk::tertiary(&view), Qt::transparent, 3.0},
                    {"text on a card", SidebarInk::secondary(&view, layer), layer, 4.5},
                };
                const QColor extreme = chromeDark ? QColor(Qt::white) : QColor(Qt::black);
                for (const auto& ink : inks)
                    for (const QColor& end : {backdrop.lightest, backdrop.darkest}) {
                        const QColor behind = ColorMath::over(ink.layer, end);
                        const double ratio = ColorMath::contrast(ink.ink, behind);
                        EXPECT_TRUE(ratio >= ink.least || ink.ink == extreme)
                            << ink.what << " " << ratio << " in colour " << color << " intensity " << intensity
                            << (windowDark ? " dark" : " light") << " on " << ColorMath::hexString(behind).toStdString();
                    }
            }
}
