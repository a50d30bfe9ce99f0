/*
 * Runs an AppDelegate against recording hooks: each service step appends a word to a list and each
 * delayed call is parked, so launch order and timed work are checked without starting services or
 * waiting. A test builds a Launch, calls the delegate's launch methods and fires the parked
 * callback by hand. The Defaults domains and the shared Zoom outlive a Launch, so what one case
 * writes there reaches the next; the migration test relies on that, and the zoom test resets its
 * level before and after.
 */
#include "app/AnsweringWorkspace.h"
#include "app/shell/AppDelegate.h"
#include "menubar/views/MenuBarController.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Members are destroyed in reverse order, so the delegate goes before the workspace it refers to,
// and that before the environment's owner. The hooks capture `this`, so a Launch must stay where
// it was built.
struct Launch {
    std::unique_ptr<test::AnsweringWorkspace> own;
    // Bound to `*own` or to the caller's object, so `own` has to be declared, and so initialised,
    // first.
    test::AnsweringWorkspace& p;
    std::unique_ptr<Workspace> w;
    QStringList steps;
    bool windowShows = false;
    // Nothing here runs until a test calls the stored function itself.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    std::unique_ptr<AppDelegate> delegate;

    // Passing `in` lets several launches share one AnsweringWorkspace, which the caller must keep
    // alive; with null the Launch makes its own.
    Launch(bool spaceApp, bool atLogin, test::AnsweringWorkspace* in = nullptr)
        : own(in ? nullptr : std::make_unique<test::AnsweringWorkspace>()), p(in ? *in : *own) {
        w = std::make_unique<Workspace>(spaceApp, p.environment(spaceApp));
        AppDelegate::Environment e;
        e.isFolderApp = spaceApp;
        e.launchedAsLoginItem = atLogin;
        e.own = &Defaults::domain("test.delegate.own");
        e.shared = &Defaults::domain("test.delegate.shared");
        e.zoom = &Zoom::shared();
        // Only the pointer to the name is captured, which is enough because each name is a string
        // literal.
        auto step = [this](const char* name) { return [this, name] { steps << name; }; };
        e.installMenuBar = [this](bool hidden) { steps << (hidden ? "menu bar hidden" : "menu bar"); };
        e.startAttention = step("attention");
        e.startBrowserControl = step("browser control");
        e.startUsage = step("usage");
        e.startSwitcher = step("switcher");
        e.startWidgetSnapshot = step("widget");
        e.startUpdater = step("updater");
        e.showSpaceIcon = step("icon");
        e.activate = step("activate");
        e.reopen = step("reopen");
        e.mainWindowShows = [this] { return windowShows; };
        e.after = [this](std::chrono::milliseconds d, std::function<void()> f) { pending.emplace_back(d, std::move(f)); };
        delegate = std::make_unique<AppDelegate>(*w, e);
    }
};

} // namespace

TEST(AppDelegate, LaunchRunsItsStepsInOrder) {
    const QStringList services = {"menu bar", "attention", "browser control", "usage", "switcher", "widget", "updater"};
    {
        Launch space(true, true); // the login mark means nothing to a space app
        space.delegate->willFinishLaunching();
        EXPECT_EQ(Defaults::domain("test.delegate.own").value("NSFullScreenMenuItemEverywhere"), QVariant(false));
        space.delegate->didFinishLaunching();
        EXPECT_EQ(space.steps, QStringList{"activate"} + services + QStringList{"icon"});
        // An assertion that stops the test, since the next line indexes the list.
        ASSERT_EQ(space.pending.size(), 1u);
        EXPECT_EQ(space.pending[0].first, std::chrono::milliseconds(500));
    }
    {
        // A host whose window is not showing half a second later reopens it.
        Launch host(false, false);
        host.delegate->didFinishLaunching();
        EXPECT_EQ(host.steps, QStringList{"activate"} + services);
        // `windowShows` is still false, so the callback asks for the reopen.
        host.pending[0].second();
        EXPECT_EQ(host.steps.last(), "reopen");
        // With a main window on screen nothing is asked.
        Launch shown(false, false);
        shown.delegate->didFinishLaunching();
        // Set only after launch has finished: the window has to be looked for when the callback
        // runs, not when it is scheduled.
        shown.windowShows = true;
        shown.pending[0].second();
        EXPECT_NE(shown.steps.last(), "reopen");
    }
    {
        // At login the host is neither activated nor reopened.
        Launch login(false, true);
        login.delegate->didFinishLaunching();
        EXPECT_EQ(login.steps.first(), "menu bar hidden");
        EXPECT_FALSE(login.steps.contains("activate"));
        // No window shows here either, so the missing reopen comes from the login mark alone.
        login.pending[0].second();
        EXPECT_FALSE(login.steps.contains("reopen"));
    }
}

TEST(AppDelegate, TheMigratedFolderOpensOnceInTheHostOnly) {
    test::AnsweringWorkspace p;
    Defaults& suite = Defaults::domain("test.delegate.shared");
    ASSERT_TRUE(suite.setValue(AppDelegate::kPendingLaunchKey, p.folder));
    Launch space(true, false, &p);
    space.delegate->didFinishLaunching();
    // The space app shares the suite but must leave the key for the host to find.
    EXPECT_TRUE(p.launches.isEmpty());
    EXPECT_TRUE(suite.contains(AppDelegate::kPendingLaunchKey));

    Launch host(false, false, &p);
    host.delegate->didFinishLaunching();
    EXPECT_EQ(p.launches, QStringList({p.folder + " | "}));
    EXPECT_FALSE(suite.contains(AppDelegate::kPendingLaunchKey));
    // A second host launch finds the key gone, so the count stays at 1.
    Launch again(false, false, &p);
    again.delegate->didFinishLaunching();
    EXPECT_EQ(p.launches.size(), 1);
}

// Ctrl with "+" from Shift or the keypad zooms in, the keypad's minus zooms
// out; the main keyboard's minus and other modifiers are left to the menu.
TEST(AppDelegate, ZoomKeys) {
    Launch space(true, false);
    space.delegate->didFinishLaunching();
    space.p.area = FocusArea::Area::sidebar; // the files area
    Zoom& zoom = Zoom::shared();
    // The Zoom is shared by the whole process, so a level left by other code would shift the
    // numbers below.
    zoom.reset(Zoom::Area::files);
    // The delegate is never handed this field, so the level moves only if it sees keys meant for
    // other widgets.
    QLineEdit field;
    field.show();
    auto level = [&] { return zoom.levels().at(Zoom::Area::files); };

    QTest::keyClick(&field, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(level(), 1.1);
    QTest::keyClick(&field, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(level(), 1.2);
    QTest::keyClick(&field, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(level(), 1.1);
    QTest::keyClick(&field, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_DOUBLE_EQ(level(), 1.1);
    zoom.reset(Zoom::Area::files);

    // Without a folder (the host's projects home) nothing is handled.
    Launch host(false, false);
    EXPECT_FALSE(host.delegate->handleZoomKey(Qt::Key_Plus, Qt::ControlModifier));
    // The same key is handled by the delegate whose workspace has a folder, so the refusal above
    // is not about the key.
    EXPECT_TRUE(space.delegate->handleZoomKey(Qt::Key_Plus, Qt::ControlModifier));
    zoom.reset(Zoom::Area::files);
}

// The login mark is read once and does not reach what this process starts.
TEST(AppDelegate, TheLoginMarkIsTakenOutOfTheEnvironment) {
    qputenv("KESTRO_LAUNCHED_AT_LOGIN", "1");
    EXPECT_TRUE(MenuBarController::launchedAsLoginItem());
    EXPECT_FALSE(qEnvironmentVariableIsSet("KESTRO_LAUNCHED_AT_LOGIN"));
    // The variable is already gone, so this second answer has to come from what the first call
    // remembered.
    EXPECT_TRUE(MenuBarController::launchedAsLoginItem());
}
