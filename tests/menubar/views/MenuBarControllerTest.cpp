#include "menubar/views/MenuBarController.h"
#include "menubar/views/MenuBarPanelWindow.h"
#include "menubar/views/WaitingAgents.h"
#include "platform/ColorMath.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

using Policy = MenuBarController::ActivationPolicy;

// A controller over a clock, a panel content and keys of the test's own.
struct Tray {
    std::chrono::steady_clock::time_point clock{};
    QStringList calls;
    QLineEdit* field = nullptr;
    std::function<void(int)> onHeight;
    std::function<void()> close;
    std::unique_ptr<MenuBarController> controller;

    explicit Tray(bool folderApp = false, ClaudeAttention* attention = nullptr) {
        MenuBarController::Environment e;
        e.isFolderApp = folderApp;
        e.attention = attention;
        e.trayAvailable = [] { return true; };
        e.now = [this] { return clock; };
        e.showMainWindow = [this] { calls << "showMainWindow"; };
        e.quit = [this] { calls << "quit"; };
        e.newProject = [this] { calls << "newProject"; };
        e.prepareForOpen = [this] { calls << "prepareForOpen"; };
        e.installActions = [this](std::function<void()> closePanel, std::function<void()>) {
            close = std::move(closePanel);
        };
        e.makeContent = [this](QWidget* parent, std::function<void(int)> report) {
            onHeight = std::move(report);
            auto* content = new QWidget(parent);
            field = new QLineEdit(content);
            (new QVBoxLayout(content))->addWidget(field);
            return content;
        };
        e.handleKey = [this](QKeyEvent& key) {
            calls << QStringLiteral("key %1").arg(key.key());
            return key.key() == Qt::Key_Down;
        };
        controller = std::make_unique<MenuBarController>(std::move(e));
    }
    ~Tray() { MenuBarController::openWindow = nullptr; }
};

// A window of the size of the home, shown.
std::unique_ptr<QMainWindow> homeWindow(int width = 800) {
    auto window = std::make_unique<QMainWindow>();
    window->resize(width, 500);
    window->show();
    return window;
}

void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

} // namespace

// Where the panel opens, for an item (or pointer) in several places on a
// 1600 by 1000 screen whose top 30 pixels a panel holds.
TEST(MenuBarController, PlacesThePanelUnderTheItemInsideTheScreen) {
    const QRect screen(0, 30, 1600, 970);
    struct Case {
        const char* what;
        std::optional<QRect> item;
        std::optional<QPoint> pointer;
        QPoint topLeft;
        bool growsUp;
    };
    const Case cases[] = {
        // An item on the bar above the work area: 8 px inside it.
        {"centred under the item", QRect(700, 4, 22, 22), {}, QPoint(711 - 160, 38), false},
        {"at the right edge", QRect(1578, 4, 22, 22), {}, QPoint(1600 - 8 - 320, 38), false},
        {"at the left edge", QRect(0, 4, 22, 22), {}, QPoint(8, 38), false},
        {"an item lower down: 6 px under it", QRect(700, 40, 22, 22), {}, QPoint(551, 68), false},
        {"a tray at the bottom", QRect(1500, 976, 22, 22), {}, QPoint(1600 - 328, 976 - 6 - 400), true},
        {"the pointer at the very bottom", {}, QPoint(900, 999), QPoint(740, 1000 - 8 - 400), true},
        {"no geometry: the pointer", {}, QPoint(900, 12), QPoint(740, 38), false},
        {"an empty geometry: the pointer", QRect(), QPoint(900, 12), QPoint(740, 38), false},
        {"neither: the top right", {}, {}, QPoint(1600 - 328, 38), false},
    };
    for (const Case& c : cases) {
        const auto placement = MenuBarController::place(c.item, c.pointer, screen, 400);
        EXPECT_EQ(placement.topLeft, c.topLeft) << c.what;
        EXPECT_EQ(placement.growsUp, c.growsUp) << c.what;
    }
}

// The glyph alone, and with the dot cut free by a clear ring.
TEST(MenuBarController, TheStatusImageCarriesADotWhileWaiting) {
    const QColor ink(0x10, 0x20, 0x30);
    // Twice the design's size: a design point is two pixels.
    const QImage idle = MenuBarController::statusImage(false, ink, QSize(38, 36));
    const QImage waiting = MenuBarController::statusImage(true, ink, QSize(38, 36));
    ASSERT_EQ(idle.size(), QSize(38, 36));
    const auto at = [](const QImage& image, double x, double y) { return image.pixelColor(int(x * 2), int(y * 2)); };
    // The dot's centre is full ink; only a dot shows there while waiting.
    EXPECT_EQ(at(waiting, 15, 3.5).alpha(), 255);
    EXPECT_EQ(at(waiting, 15, 3.5).rgb(), ink.rgb());
    int glyphPixels = 0, ringPixels = 0;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 38; ++x) {
            const QPointF p((x + 0.5) / 2, (y + 0.5) / 2);
            const double fromDot = std::hypot(p.x() - 15, p.y() - 3.5);
            glyphPixels += idle.pixelColor(x, y).alpha() > 0;
            if (fromDot > 3.3 && fromDot < 4.2) {
                // The ring is clear, whatever the glyph had there.
                EXPECT_EQ(waiting.pixelColor(x, y).alpha(), 0) << x << "," << y;
                ringPixels += idle.pixelColor(x, y).alpha() == 255;
            } else if (fromDot > 5.0) {
                EXPECT_EQ(waiting.pixel(x, y), idle.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(glyphPixels, 200);
    EXPECT_GT(ringPixels, 0) << "the ring cuts into the glyph";
    EXPECT_EQ(MenuBarController::statusDescription(false), "Kestro");
    EXPECT_EQ(MenuBarController::statusDescription(true), "Kestro, Claude is waiting");
}

// The glyph takes the side of the tray's own ink for symbolic icons; without
// one GNOME's always dark top bar, else the desktop's scheme. Either ink
// stands out 3:1 from the panels those trays paint.
TEST(MenuBarController, TheGlyphFollowsThePanelNotTheApplication) {
    const QColor light(0xF4, 0xF4, 0xF4), dark(0x1E, 0x1E, 0x1E);
    struct Case {
        const char* what;
        std::optional<QColor> tray;
        const char* desktops;
        bool darkScheme;
        QColor ink;
        QColor panel; // what the glyph stands on
    };
    const Case cases[] = {
        {"a dark panel in a light scheme", QColor(0xEE, 0xEE, 0xEC), "XFCE", false, light, QColor(0x35, 0x35, 0x35)},
        {"a light panel in a dark scheme", QColor(0x2E, 0x34, 0x36), "XFCE", true, dark, QColor(0xF6, 0xF5, 0xF4)},
        {"GNOME's top bar, light scheme", std::nullopt, "ubuntu:GNOME", false, light, QColor(0x00, 0x00, 0x00)},
        {"no tray colours, dark scheme", std::nullopt, "KDE", true, light, QColor(0x2A, 0x2E, 0x32)},
        {"no tray colours, light scheme", std::nullopt, "", false, dark, QColor(0xEF, 0xF0, 0xF1)},
        {"a mid-grey tray ink", QColor(0x80, 0x80, 0x80), "GNOME", true, light, QColor(0x20, 0x20, 0x20)},
    };
    for (const Case& c : cases) {
        const QColor ink = MenuBarController::statusInk(c.tray, QString::fromLatin1(c.desktops), c.darkScheme);
        EXPECT_EQ(ink, c.ink) << c.what;
        EXPECT_GE(ColorMath::contrast(ink, c.panel), 3.0) << c.what;
    }
}

// The tooltip and the glyph follow the waiting agents.
TEST(MenuBarController, TheItemFollowsTheWaitingAgents) {
    test::WaitingAgents agents;
    Tray tray(false, agents.tracker.get());
    tray.controller->install(false);
    QSystemTrayIcon* icon = tray.controller->trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Kestro");
    const QImage idle = icon->icon().pixmap(QSize(38, 36)).toImage();
    agents.put(1, test::kHere, QStringLiteral("Question"));
    EXPECT_EQ(icon->toolTip(), "Kestro, Claude is waiting");
    EXPECT_TRUE(tray.controller->isWaiting());
    EXPECT_NE(icon->icon().pixmap(QSize(38, 36)).toImage(), idle);
    agents.remove(1);
    EXPECT_EQ(icon->toolTip(), "Kestro");
    EXPECT_EQ(icon->icon().pixmap(QSize(38, 36)).toImage(), idle);

    QStringList entries;
    for (QAction* action : tray.controller->trayMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"Open Kestro", "New Project…", "-", "Quit Kestro"}));
    tray.controller->trayMenu()->actions().at(3)->trigger();
    tray.controller->trayMenu()->actions().at(1)->trigger();
    EXPECT_EQ(tray.calls, QStringList({"quit", "newProject"}));
}

// A click toggles the panel; a click within a quarter second of any close
// does nothing.
TEST(MenuBarController, TogglingPausesAfterAClose) {
    Tray tray;
    tray.controller->togglePanel();
    EXPECT_FALSE(tray.controller->isPanelOpen()) << "not before install";
    tray.controller->install(false);
    tray.controller->togglePanel();
    ASSERT_TRUE(tray.controller->isPanelOpen());
    EXPECT_EQ(tray.calls, QStringList{"prepareForOpen"});
    EXPECT_EQ(tray.controller->panel()->width(), 320);
    EXPECT_EQ(tray.controller->panel()->height(), 400);
    tray.controller->togglePanel();
    EXPECT_FALSE(tray.controller->isPanelOpen());
    tray.clock += 200ms;
    tray.controller->togglePanel();
    EXPECT_FALSE(tray.controller->isPanelOpen());
    tray.clock += 60ms;
    tray.controller->togglePanel();
    EXPECT_TRUE(tray.controller->isPanelOpen());
    // The content's own close (Escape, an action) counts as a close too.
    tray.close();
    EXPECT_FALSE(tray.controller->isPanelOpen());
    tray.controller->togglePanel();
    EXPECT_FALSE(tray.controller->isPanelOpen());
}

// The height follows the content and the anchored edge stays put.
TEST(MenuBarController, ThePanelKeepsItsEdgeAsItsHeightChanges) {
    MenuBarPanelWindow panel;
    panel.resize(320, 400);
    panel.anchor(QPoint(100, 40), 320, false);
    panel.show();
    panel.followHeight(250);
    EXPECT_EQ(panel.geometry(), QRect(100, 40, 320, 250));
    panel.followHeight(520);
    EXPECT_EQ(panel.geometry(), QRect(100, 40, 320, 520));
    panel.anchor(QPoint(100, 400), 320, true);
    EXPECT_EQ(panel.anchoredEdge(), 920);
    panel.followHeight(300);
    EXPECT_EQ(panel.geometry(), QRect(100, 620, 320, 300));
}

// Keys reach the handler before the field, except while an input method
// composes in it.
TEST(MenuBarController, KeysGoToTheHandlerFirst) {
    Tray tray;
    tray.controller->install(false);
    tray.controller->openPanel();
    ASSERT_NE(tray.field, nullptr);
    tray.field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tray.field; }));
    tray.calls.clear();
    QTest::keyClick(tray.field, Qt::Key_Down);
    QTest::keyClick(tray.field, Qt::Key_A);
    EXPECT_EQ(tray.calls, QStringList({QStringLiteral("key %1").arg(Qt::Key_Down), QStringLiteral("key %1").arg(Qt::Key_A)}));
    EXPECT_EQ(tray.field->text(), "a") << "a key the handler leaves reaches the field";

    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(tray.field, &composing);
    tray.calls.clear();
    QTest::keyClick(tray.field, Qt::Key_Down);
    EXPECT_TRUE(tray.calls.isEmpty());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(tray.field, &committed);
    QTest::keyClick(tray.field, Qt::Key_Down);
    EXPECT_EQ(tray.calls, QStringList{QStringLiteral("key %1").arg(Qt::Key_Down)});

    // The content reports its height.
    tray.onHeight(180);
    EXPECT_EQ(tray.controller->panel()->height(), 180);
}

// Started at login: tray only; the launch's window is hidden and a reopen
// brings that same window back.
TEST(MenuBarController, AStartAtLoginHidesTheHomeUntilAReopen) {
    Tray tray;
    auto window = homeWindow();
    tray.controller->install(true);
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Accessory);
    settle();
    EXPECT_FALSE(window->isVisible());
    // Within the first seconds, a home window that appears is hidden too.
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Accessory);

    EXPECT_FALSE(tray.controller->handleReopen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);
    EXPECT_TRUE(tray.calls.isEmpty());
}

// Closing the only home window makes the host tray only; another wide
// window keeps it regular; a panel never counts.
TEST(MenuBarController, ClosingTheLastHomeWindowLeavesTheTrayOnly) {
    Tray tray;
    tray.controller->install(false);
    auto first = homeWindow();
    auto second = homeWindow(500);
    auto narrow = homeWindow(300);
    settle();
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);
    tray.controller->openPanel();
    second->close();
    settle();
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);
    first->close();
    settle();
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Accessory);
    // Showing one again makes it regular.
    first->show();
    settle();
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);
}

// showHome: a shown window comes forward; else the stored open action;
// else the reopen, which the caller answers by showing the main window.
TEST(MenuBarController, ShowHomeFallsBackToOpeningTheWindow) {
    Tray tray;
    tray.controller->install(false);
    tray.controller->showHome();
    EXPECT_TRUE(tray.calls.isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return tray.calls == QStringList{"showMainWindow"}; }));
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);

    tray.calls.clear();
    MenuBarController::openWindow = [&tray] { tray.calls << "openWindow"; };
    tray.controller->showHome();
    EXPECT_EQ(tray.calls, QStringList{"openWindow"});
    EXPECT_FALSE(tray.controller->handleReopen()) << "the host opens its home itself";

    tray.calls.clear();
    auto window = homeWindow();
    window->showMinimized();
    tray.controller->showHome();
    EXPECT_TRUE(tray.calls.isEmpty());
    EXPECT_FALSE(window->isMinimized());
}

// A space app installs nothing and leaves the reopen to its caller.
TEST(MenuBarController, ASpaceAppInstallsNothing) {
    Tray tray(true);
    tray.controller->install(false);
    tray.controller->install(true);
    EXPECT_FALSE(tray.controller->isInstalled());
    EXPECT_EQ(tray.controller->trayIcon(), nullptr);
    EXPECT_EQ(tray.controller->activationPolicy(), Policy::Regular);
    EXPECT_TRUE(tray.controller->handleReopen());

    Tray host;
    host.controller->install(false);
    QSystemTrayIcon* icon = host.controller->trayIcon();
    host.controller->install(true);
    EXPECT_EQ(host.controller->trayIcon(), icon) << "a second install changes nothing";
    EXPECT_EQ(host.controller->activationPolicy(), Policy::Regular);
}
