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
#include "vt/TerminalPainter.h"
#include "vt/TerminalScreen.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Programs also draw the standard colours as backgrounds, with text meant
// lighter or darker than them: `ls -l --color` (dircolors' defaults for
// special permissions and file kinds), whiptail's dialogs (newt's colours)
// and htop's bars, with text in the pane's own colour on each of the 16,
// and faint text. Every pair reads, in every style, light and dark, as the
// painter draws it.
TEST(KestroTerminalView, ColouredBackgroundsKeepTextReadableOnEveryTheme) {
    struct Case {
        const char* program;
        const char* sgr;
    };
    const Case cases[] = {
        {"ls setuid", "37;41"},           {"ls setgid", "30;43"},
        {"ls capability", "30;41"},       {"ls sticky other-writable", "30;42"},
        {"ls other-writable", "34;42"},   {"ls sticky", "37;44"},
        {"ls executable", "01;32"},       {"ls directory", "01;34"},
        {"ls link", "01;36"},             {"ls fifo", "40;33"},
        {"ls socket", "01;35"},           {"ls device", "40;33;01"},
        {"ls orphan", "40;31;01"},        {"whiptail root", "97;44"},
        {"whiptail root text", "93;44"},  {"whiptail window", "30;47"},
        {"whiptail title", "31;47"},      {"whiptail button", "37;41"},
        {"whiptail active button", "31;47"}, {"whiptail label", "34;47"},
        {"whiptail shadow", "97;40"},     {"whiptail active text", "37;40"},
        {"htop header", "30;42"},         {"htop function bar", "30;46"},
        {"htop follow", "30;43"},         {"htop unfocused", "30;47"},
        {"htop edit", "37;44"},           {"htop failed search", "31;46"},
        {"htop paused", "1;33;46"},       {"htop meter", "36"},
        {"htop value", "1;36"},           {"htop running", "1;32"},
        {"htop blocked", "1;31"},         {"htop nice", "34"},
        {"reverse", "7"},                 {"reverse blue", "7;34"},
        {"reverse on red", "7;41"},
    };
    // Text in the pane's own colour, and in each colour on its own
    // background form, on each of the 16.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Case& c : cases)
        pairs.emplace_back(c.program, c.sgr);
    for (int ground = 0; ground < 16; ++ground) {
        const std::string bg = std::to_string(ground < 8 ? 40 + ground : 100 + ground - 8);
        const std::string same = std::to_string(ground < 8 ? 30 + ground : 90 + ground - 8);
        pairs.emplace_back("default on " + bg, "39;" + bg);
        pairs.emplace_back("same colour " + same + ";" + bg, same + ";" + bg);
    }

    ViewFixture f;
    KestroTerminalView view;
    TerminalPainter painter;
    auto drawn = [&](const std::string& sgr) {
        TerminalScreen screen(1, 4);
        screen.write(QByteArray("\x1b[") + sgr.c_str() + "mX");
        return painter.penColors(screen.lineAt(screen.historySize()).cells[0].pen, false);
    };
    double least = 21, leastFaint = 21;
    for (const bool dark : {true, false}) {
        Appearance::shared().setPortalValues(dark, true);
        for (const PaneTheme& theme : PaneTheme::all()) {
            view.setStyle({theme.id, std::nullopt, std::nullopt});
            painter.colors = view.paintColors();
            const std::string style = theme.id.toStdString() + (dark ? " dark" : " light");
            for (const auto& [name, sgr] : pairs) {
                const auto colors = drawn(sgr);
                const double ratio = ColorMath::contrast(colors.text, colors.background);
                least = std::min(least, ratio);
                EXPECT_GE(ratio, 4.5) << style << ": " << name << " (" << sgr << ") "
                                      << ColorMath::hexString(colors.text).toStdString() << " on "
                                      << ColorMath::hexString(colors.background).toStdString();
                // Faint text is fainter, and still reads.
                const auto faint = drawn("2;" + sgr);
                const double faintRatio = ColorMath::contrast(faint.text, faint.background);
                leastFaint = std::min(leastFaint, faintRatio);
                EXPECT_GE(faintRatio, 3.0) << style << ": faint " << name << " (" << sgr << ")";
                EXPECT_LT(faintRatio, ratio) << style << ": faint " << name << " (" << sgr << ")";
            }
            // Bright black is the colour of hints: 3:1 is enough for it.
            for (const char* hint : {"90", "1;30", "2"}) {
                const auto colors = drawn(hint);
                EXPECT_GE(ColorMath::contrast(colors.text, colors.background), 3.0) << style << ": " << hint;
            }
        }
    }
    RecordProperty("leastContrast", QString::number(least, 'f', 2).toStdString());
    RecordProperty("leastFaintContrast", QString::number(leastFaint, 'f', 2).toStdString());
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
