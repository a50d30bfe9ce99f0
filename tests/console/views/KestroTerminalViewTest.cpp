#include "console/views/KestroTerminalView.h"
#include "kit/FontSize.h"

#include "console/PaneTheme.h"
#include "kit/FrameMeter.h"
#include "kit/Motion.h"
#include "kit/Theme.h"
#include "kit/Zoom.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"
#include "vt/Terminal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct ViewFixture {
    test::TempHome home;
    ViewFixture() { Appearance::shared().setPortalValues(true, true); }
    ~ViewFixture() {
        while (Zoom::shared().level(Zoom::Area::terminal) > 1.0)
            Zoom::shared().zoomOut(Zoom::Area::terminal);
        Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
    }
};

} // namespace

// Sizes are logical pixels: the offscreen screen has 96 logical DPI, where
// a pixel is three quarters of a point.
TEST(KestroTerminalView, FontFollowsTheStyleAndTheTerminalZoom) {
    const auto points = [](double pixels) { return FontSize::pointSize(pixels, 96); };
    ViewFixture f;
    KestroTerminalView view;
    EXPECT_DOUBLE_EQ(view.terminalFont().pointSizeF(), points(12.5));
    view.setStyle({"default", std::nullopt, 14});
    EXPECT_DOUBLE_EQ(view.terminalFont().pointSizeF(), points(14));
    const QFont before = view.terminalFont();

    Zoom::shared().beep = [] {};
    Zoom::shared().zoomIn(Zoom::Area::editor);
    EXPECT_EQ(view.terminalFont(), before);
    Zoom::shared().zoomOut(Zoom::Area::editor);
    for (int i = 0; i < 4; ++i)
        Zoom::shared().zoomIn(Zoom::Area::terminal);
    ASSERT_EQ(Zoom::shared().level(Zoom::Area::terminal), 1.5);
    EXPECT_DOUBLE_EQ(view.terminalFont().pointSizeF(), points(21));
    view.setStyle({"default", std::nullopt, std::nullopt});
    EXPECT_DOUBLE_EQ(view.terminalFont().pointSizeF(), points(12.5 * 1.5));
    EXPECT_DOUBLE_EQ(KestroTerminalView::fontFor({"x", "No Such Family Anywhere", 10}).pointSizeF(), points(15));
}

TEST(KestroTerminalView, ColoursFollowTheThemeAndTheAppearance) {
    ViewFixture f;
    KestroTerminalView view;
    EXPECT_EQ(view.nativeBackgroundColor(), Theme::Terminal::background().dark);
    EXPECT_EQ(view.caretColor(), Theme::brand());
    EXPECT_EQ(view.selectedTextBackgroundColor().alpha(), 255);

    Appearance::shared().setPortalValues(false, true);
    EXPECT_EQ(view.nativeBackgroundColor(), Theme::Terminal::background().light);

    view.setStyle({"ocean", std::nullopt, std::nullopt});
    EXPECT_EQ(view.nativeBackgroundColor(), QColor::fromRgb(0x0D2229));
    EXPECT_EQ(view.nativeForegroundColor(), QColor::fromRgb(0xD3ECF1));
    EXPECT_EQ(view.caretColor(), QColor::fromRgb(0x5CC4D9));
    EXPECT_NEAR(view.selectedTextBackgroundColor().alphaF(), 0.35, 0.01);
    Appearance::shared().setPortalValues(true, true);
    EXPECT_EQ(view.nativeBackgroundColor(), QColor::fromRgb(0x0D2229));

    // The same style again changes nothing.
    view.setNativeBackgroundColor(Qt::red);
    view.setStyle({"ocean", std::nullopt, std::nullopt});
    EXPECT_EQ(view.nativeBackgroundColor(), QColor(Qt::red));
}

// Colours 1–7 and 9–15 are text colours (`ls` draws folders in blue, errors
// in red); 8 is the bright black of hints. On every theme's background, in
// both appearances, they stay readable.
TEST(KestroTerminalView, StandardColoursAreReadableOnEveryTheme) {
    ViewFixture f;
    KestroTerminalView view;
    for (const bool dark : {true, false}) {
        Appearance::shared().setPortalValues(dark, true);
        for (const PaneTheme& theme : PaneTheme::all()) {
            view.setStyle({theme.id, std::nullopt, std::nullopt});
            const QColor background = view.nativeBackgroundColor();
            const auto& colors = view.standardColors();
            for (int i = 1; i < 16; ++i) {
                const double least = i == 8 ? 3.0 : 4.5;
                EXPECT_GE(ColorMath::contrast(colors[std::size_t(i)], background), least)
                    << theme.id.toStdString() << (dark ? " dark" : " light") << " colour " << i << " "
                    << ColorMath::hexString(colors[std::size_t(i)]).toStdString() << " on "
                    << ColorMath::hexString(background).toStdString();
            }
        }
    }
}

TEST(KestroTerminalView, GridHoldsDuringAMotionAndReflowsOnceAtTheEnd) {
    ViewFixture f;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    Terminal terminal;
    auto* view = new KestroTerminalView;
    view->setTerminal(&terminal);
    layout->addWidget(view);
    window.resize(700, 400);
    window.show();
    QCoreApplication::processEvents();
    const int cols = view->columns(), rows = view->rows();
    const int before = FrameMeter::gridResizes;

    const int token = Motion::begin(QStringLiteral("toggle console"));
    for (int w = 690; w >= 400; w -= 30)
        window.resize(w, 400 - (700 - w) / 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->columns(), cols);
    EXPECT_EQ(view->rows(), rows);
    EXPECT_TRUE(view->isFrozen());
    EXPECT_EQ(FrameMeter::gridResizes, before);

    Motion::end(token);
    // The window's own live resize is a motion too: the reflow waits for it.
    ASSERT_TRUE(test::waitFor([] { return !Motion::isInFlight(); }));
    EXPECT_FALSE(view->isFrozen());
    EXPECT_LT(view->columns(), cols);
    EXPECT_LT(view->rows(), rows);
    EXPECT_EQ(FrameMeter::gridResizes, before + 1);
}

TEST(KestroTerminalView, ClicksAndTheContextMenuReportFocus) {
    ViewFixture f;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new KestroTerminalView;
    layout->addWidget(view);
    window.resize(500, 300);
    window.show();
    int focus = 0;
    view->onFocus = [&] { ++focus; };
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(focus, 1);

    QMenu* paneMenu = new QMenu(view);
    paneMenu->addAction(QStringLiteral("Pane"));
    int asked = 0;
    view->contextMenu = [&] {
        ++asked;
        return paneMenu;
    };
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), view->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(view, &menuEvent);
    EXPECT_EQ(focus, 2);
    EXPECT_EQ(asked, 1);
    paneMenu->close();
}
