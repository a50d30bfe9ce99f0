/*
 * Checks how a window's scheme is settled: its own appearance if it has one, else that of the
 * window it belongs to, else the desktop's. The tests feed desktop values into the shared
 * Appearance, set or drop an override on a window, then read the outcome through isDark or the
 * palette's ink. Because that object is shared, tests that set values end by passing nullopt for
 * both, so none carry over.
 */
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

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
    // With the desktop now dark, a light override shows that the window's own choice wins in this
    // direction too.
    a.setPortalValues(true, true);
    WindowAppearance::setWindowAppearance(&window, false);
    EXPECT_FALSE(WindowAppearance::isDark(&child));
    WindowAppearance::setWindowAppearance(&window, std::nullopt);
    EXPECT_TRUE(WindowAppearance::isDark(&child));
    a.setPortalValues(std::nullopt, std::nullopt);
}

TEST(WindowAppearance, TheWindowsPaletteFollowsItsAppearance) {
    auto& a = Appearance::shared();
    a.setPortalValues(false, true);
    // Lightness runs from 0 to 255, so ink above 128 means the widget has the dark scheme's
    // palette.
    auto inkIsLight = [](const QWidget& w) { return w.palette().color(QPalette::WindowText).lightness() > 128; };
    QWidget window;
    QWidget child(&window);
    QWidget popover(&window, Qt::Popup);
    WindowAppearance::setWindowAppearance(&window, true);
    EXPECT_TRUE(inkIsLight(child));
    EXPECT_TRUE(WindowAppearance::isDark(&popover)) << "a popup takes its window's appearance";

    // A window that follows the desktop changes with it; one with an
    // appearance and a palette of its own keeps them.
    WindowAppearance::setWindowAppearance(&window, std::nullopt);
    EXPECT_FALSE(inkIsLight(child));
    WindowAppearance::setWindowAppearance(&popover, false);
    QPalette own = popover.palette();
    own.setColor(QPalette::Window, Qt::yellow);
    // The yellow is a marker: if the desktop's turn to dark rewrote this palette, it would be
    // lost.
    popover.setPalette(own);
    a.setPortalValues(true, true);
    EXPECT_TRUE(inkIsLight(child));
    EXPECT_EQ(popover.palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_FALSE(WindowAppearance::isDark(&popover));
    a.setPortalValues(std::nullopt, std::nullopt);
}

// Text in a field and its placeholder read at 4.5:1 on the field's base
// in both schemes.
TEST(WindowAppearance, PlaceholdersReadOnTheFieldsBase) {
    for (const bool dark : {false, true}) {
        const QPalette p = WindowAppearance::palette(dark);
        const QColor base = p.color(QPalette::Active, QPalette::Base);
        // Ink may be translucent, so it is blended over the base first; contrast is then measured
        // on the colour actually seen.
        for (const auto role : {QPalette::Text, QPalette::PlaceholderText})
            EXPECT_GE(ColorMath::contrast(ColorMath::over(p.color(QPalette::Active, role), base), base), 4.5)
                << (dark ? "dark " : "light ") << role;
    }
}

// An alert or prompt made without a parent opens over the active window and
// takes its scheme, as a menu does.
TEST(WindowAppearance, AParentlessDialogTakesTheActiveWindowsScheme) {
    auto& a = Appearance::shared();
    a.setPortalValues(false, true);
    QWidget window;
    WindowAppearance::setWindowAppearance(&window, true);
    window.show();
    // The desktop is light here, so light ink in the dialog can only come from the active window.
    // Activation is asynchronous and a shown dialog may take it, so each round activates the
    // window again and waits.
    for (const bool box : {false, true}) {
        window.activateWindow();
        ASSERT_TRUE(test::waitActive(&window));
        std::unique_ptr<QDialog> dialog = box ? std::make_unique<QMessageBox>() : std::make_unique<QDialog>();
        dialog->show();
        EXPECT_GT(dialog->palette().color(QPalette::WindowText).lightness(), 128) << box;
        dialog->hide();
    }
    a.setPortalValues(std::nullopt, std::nullopt);
}
