#include "projects/ProjectSwitcher.h"

#include "platform/Defaults.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

namespace {

using App = ProjectSwitcher::App;

QStringList g_log;

class LogCapture {
public:
    LogCapture() {
        g_log.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArray(context.category) == "com.quillmoor.kestro.ProjectSwitcher")
                g_log.append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

struct FakePanel : ProjectSwitcher::Panel {
    int* shows;
    bool* visible;
    FakePanel(int* s, bool* v) : shows(s), visible(v) {}
    void showAt(const QRect&) override {
        ++*shows;
        *visible = true;
    }
    void hide() override { *visible = false; }
};

// The desktop as the switcher meets it: keys, applications, pointer,
// screens and panel, all acted out.
struct FakeDesktop {
    struct Key {
        quint32 keysym;
        quint32 modifiers;
        std::function<void()> action;
    };
    QMap<quint32, Key> keys;
    quint32 nextID = 1;
    QList<QPair<quint32, quint32>> taken; // held by another client
    int registrations = 0;

    QList<App> running;
    std::optional<App> front;
    QSet<QString> gone; // handles of apps that quit
    ProjectSwitcher::Pointer pointer{{-100, -100}, false, true};
    QList<ProjectSwitcher::Screen> screens{{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
    QSet<QString> waiting;
    QMap<QString, qint64> counts;
    QStringList activated;
    QStringList activatedHandles;
    int homes = 0;
    int observed = 0;
    int panelShows = 0;
    bool panelVisible = false;

    ProjectSwitcher::Environment environment(Defaults* shared) {
        ProjectSwitcher::Environment e;
        e.platformName = QStringLiteral("xcb");
        e.registerKey = [this](quint32 keysym, quint32 modifiers, std::function<void()> action) {
            HotKeys::Attempt attempt;
            attempt.id = nextID++;
            if (taken.contains({keysym, modifiers})) {
                attempt.status = HotKeys::kBadAccess;
                return attempt;
            }
            ++registrations;
            keys.insert(attempt.id, {keysym, modifiers, std::move(action)});
            attempt.registration = HotKeys::Registration{attempt.id, keysym, modifiers};
            return attempt;
        };
        e.unregisterKey = [this](const HotKeys::Registration& r) { keys.remove(r.id); };
        e.runningApps = [this] { return running; };
        e.frontmost = [this] { return front; };
        e.isRunning = [this](const App& app) { return !gone.contains(app.handle); };
        e.activate = [this](const App& app) {
            activated.append(*app.folder);
            activatedHandles.append(app.handle);
        };
        e.openHome = [this] { ++homes; };
        e.pointer = [this] { return pointer; };
        e.screens = [this] { return screens; };
        e.makePanel = [this](SwitcherModel&) { return std::make_unique<FakePanel>(&panelShows, &panelVisible); };
        e.waitingPaths = [this] { return waiting; };
        // Runs on a worker thread: it takes the counts as they are now.
        e.scanClaudes = [counts = counts](const QStringList&) { return counts; };
        e.observe = [this](ProjectSwitcher&) { ++observed; };
        e.shared = shared;
        return e;
    }

    // Presses a registered key; false when none is registered for it.
    bool press(quint32 keysym, quint32 modifiers) {
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            if (it->keysym == keysym && it->modifiers == modifiers) {
                const auto action = it->action;
                action();
                return true;
            }
        return false;
    }
    bool tab() { return press(HotKeys::Key::Tab, HotKeys::Super); }
    bool shiftTab() { return press(HotKeys::Key::Tab, HotKeys::Super | HotKeys::Shift); }
    int keyCount(quint32 keysym) const {
        int n = 0;
        for (const Key& key : keys)
            n += key.keysym == keysym;
        return n;
    }
};

App app(const QString& name) { return {QStringLiteral(":bus.") + name, QStringLiteral("/p/") + name, 0}; }

class ProjectSwitcherSession : public ::testing::Test {
protected:
    void SetUp() override {
        shared = &Defaults::domain(QStringLiteral("switcher-test"));
    }

    // A count a session asked for may still be under way.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    ProjectSwitcher& make(bool start = true) {
        switcher = std::make_unique<ProjectSwitcher>(desktop.environment(shared));
        if (start)
            switcher->start();
        return *switcher;
    }

    QStringList ids() const {
        QStringList out;
        for (const SwitcherItem& item : switcher->model().items())
            out.append(item.id);
        return out;
    }

    // The pointer over the centre of tile `index` of the shown panel.
    QPointF overTile(int index) const {
        const SwitcherMetrics& m = switcher->model().metrics();
        const QRect frame = switcher->panelFrame();
        return {frame.left() + m.padding + index * (m.cell + m.spacing) + m.cell / 2, frame.top() + m.padding + 10};
    }

    test::TempHome home;
    Defaults* shared = nullptr;
    FakeDesktop desktop;
    std::unique_ptr<ProjectSwitcher> switcher;
};

TEST_F(ProjectSwitcherSession, OneItemComesForwardAtOnce) {
    make();
    ASSERT_TRUE(desktop.tab());
    EXPECT_EQ(desktop.homes, 1) << "no project app: the home opens";
    desktop.running = {app("a")};
    ASSERT_TRUE(desktop.tab());
    EXPECT_EQ(desktop.activated, QStringList{"/p/a"});
    EXPECT_FALSE(switcher->isActive());
    EXPECT_EQ(desktop.panelShows, 0);
    EXPECT_EQ(desktop.keyCount(HotKeys::Key::Escape), 0) << "no session keys";
}

TEST_F(ProjectSwitcherSession, AQuickReleaseSwitchesWithoutThePanelAndAHoldShowsIt) {
    desktop.running = {app("a"), app("b")};
    desktop.front = app("a");
    make();
    ASSERT_TRUE(desktop.tab());
    EXPECT_TRUE(switcher->isActive());
    EXPECT_EQ(switcher->model().selected(), 1);
    EXPECT_EQ(desktop.keyCount(HotKeys::Key::Escape), 1);
    EXPECT_TRUE(switcher->isPolling());
    desktop.pointer.modifierDown = false;
    switcher->tick();
    EXPECT_EQ(desktop.activated, QStringList{"/p/b"});
    EXPECT_EQ(desktop.panelShows, 0);
    EXPECT_FALSE(switcher->isPolling());
    EXPECT_FALSE(switcher->showPending());
    EXPECT_EQ(desktop.keyCount(HotKeys::Key::Escape), 0);

    // Held: the panel comes after the delay, and the release switches.
    desktop.pointer.modifierDown = true;
    ASSERT_TRUE(desktop.tab());
    EXPECT_FALSE(switcher->isShown());
    ASSERT_TRUE(test::waitFor([&] { return switcher->isShown(); }, 10000));
    EXPECT_TRUE(desktop.panelVisible);
    EXPECT_EQ(switcher->model().selected(), 1);
    const QRect frame = switcher->panelFrame();
    EXPECT_EQ(frame.size(), QSize(2 * 20 + 2 * 112 + 6, 30 + 112 + 32));
    EXPECT_EQ(frame.center().x(), 720 - 1);
    desktop.pointer.modifierDown = false;
    ASSERT_TRUE(test::waitFor([&] { return !switcher->isActive(); }, 10000)) << "the poll sees the release";
    EXPECT_EQ(desktop.activated, (QStringList{"/p/b", "/p/b"}));
    EXPECT_FALSE(desktop.panelVisible);
}

TEST_F(ProjectSwitcherSession, AnAppThatAnswersDuringASessionJoinsTheShownPanel) {
    desktop.running = {app("a"), app("b")};
    desktop.front = app("a");
    make();
    ASSERT_TRUE(desktop.tab());
    ASSERT_TRUE(desktop.tab());
    ASSERT_TRUE(switcher->isShown());
    const int width = switcher->panelFrame().width();
    ASSERT_EQ(ids(), (QStringList{"/p/a", "/p/b"}));
    ASSERT_EQ(switcher->model().selected(), 0);

    // An answer that changes nothing leaves the panel as it is.
    switcher->appAnswered();
    EXPECT_EQ(desktop.panelShows, 1);

    // "c" said its folder late: it joins, the selection stays on "a" and
    // the panel grows by a tile.
    desktop.running = {app("c"), app("a"), app("b")};
    switcher->appAnswered();
    EXPECT_EQ(ids().size(), 3);
    EXPECT_TRUE(ids().contains("/p/c"));
    EXPECT_EQ(switcher->model().items()[switcher->model().selected()].id, "/p/a");
    EXPECT_EQ(desktop.panelShows, 2);
    EXPECT_TRUE(switcher->isShown());
    EXPECT_GT(switcher->panelFrame().width(), width);
    ASSERT_TRUE(desktop.press(HotKeys::Key::Return, HotKeys::Super));
    EXPECT_EQ(desktop.activated, QStringList{"/p/a"});

    // Outside a session an answer changes nothing shown.
    desktop.running.append(app("d"));
    switcher->appAnswered();
    EXPECT_FALSE(switcher->isActive());
    EXPECT_EQ(desktop.panelShows, 2);
}

TEST_F(ProjectSwitcherSession, SelectionStartsByFrontmostAndWrapsBothWays) {
    desktop.running = {app("a"), app("b"), app("c")};
    struct Step {
        enum { Tab, ShiftTab, Left, Right } key;
        int selected;
    };
    struct Case {
        std::optional<App> front;
        QList<Step> steps;
    };
    const Case cases[] = {
        {app("a"), {{Step::Tab, 1}, {Step::Tab, 2}, {Step::Tab, 0}, {Step::ShiftTab, 2}, {Step::Right, 0}}},
        {std::nullopt, {{Step::Tab, 0}, {Step::Left, 2}, {Step::Left, 1}}},
        {app("a"), {{Step::ShiftTab, 2}, {Step::ShiftTab, 1}, {Step::Tab, 2}}},
    };
    for (const Case& c : cases) {
        desktop.front = c.front;
        make();
        for (const Step& step : c.steps) {
            switch (step.key) {
            case Step::Tab: ASSERT_TRUE(desktop.tab()); break;
            case Step::ShiftTab: ASSERT_TRUE(desktop.shiftTab()); break;
            case Step::Left: ASSERT_TRUE(desktop.press(HotKeys::Key::Left, HotKeys::Super)); break;
            case Step::Right: ASSERT_TRUE(desktop.press(HotKeys::Key::Right, HotKeys::Super)); break;
            }
            EXPECT_EQ(switcher->model().selected(), step.selected);
        }
        switcher->finish();
    }
}

TEST_F(ProjectSwitcherSession, APressWhilePendingShowsAtOnceAndEscapeOrReturnEnd) {
    desktop.running = {app("a"), app("b"), app("c")};
    desktop.front = app("a");
    make();
    ASSERT_TRUE(desktop.tab());
    ASSERT_FALSE(switcher->isShown());
    ASSERT_TRUE(desktop.tab());
    EXPECT_TRUE(switcher->isShown());
    EXPECT_FALSE(switcher->showPending());
    EXPECT_EQ(switcher->model().selected(), 2);

    ASSERT_TRUE(desktop.press(HotKeys::Key::Escape, HotKeys::Super));
    EXPECT_FALSE(switcher->isActive());
    EXPECT_FALSE(desktop.panelVisible);
    EXPECT_TRUE(desktop.activated.isEmpty());
    EXPECT_EQ(desktop.keyCount(HotKeys::Key::Return), 0);

    ASSERT_TRUE(desktop.tab());
    ASSERT_TRUE(desktop.press(HotKeys::Key::Return, HotKeys::Super)); // Super still held
    EXPECT_EQ(desktop.activated, QStringList{"/p/b"});
    EXPECT_FALSE(switcher->isActive());
}

TEST_F(ProjectSwitcherSession, ThePointerSelectsByMovingAndSwitchesByAFreshClick) {
    desktop.running = {app("a"), app("b"), app("c")};
    desktop.front = app("a");
    make();
    struct Case {
        const char* what;
        bool heldAtStart;
        bool pressOutsideFirst;
        QString expected; // empty: no switch
    };
    const Case cases[] = {
        {"a click on a tile", false, false, "/p/c"},
        {"a button held from the start", true, false, ""},
        {"a drag from outside", false, true, ""},
    };
    for (const Case& c : cases) {
        desktop.activated.clear();
        desktop.pointer = {{-100, -100}, c.heldAtStart, true};
        ASSERT_TRUE(desktop.tab());
        ASSERT_TRUE(desktop.tab()); // shows at once, selects c
        // A pointer resting where the panel opens changes nothing.
        desktop.pointer.position = overTile(0);
        switcher->tick();
        EXPECT_EQ(switcher->model().selected(), 2) << c.what;
        if (c.pressOutsideFirst) {
            desktop.pointer.position = QPointF(switcher->panelFrame().left() - 30, overTile(0).y());
            desktop.pointer.leftDown = true;
            switcher->tick();
        }
        desktop.pointer.position = overTile(2) + QPointF(3, 0);
        switcher->tick();
        EXPECT_EQ(switcher->model().selected(), 2) << c.what;
        desktop.pointer.position = overTile(1);
        switcher->tick();
        EXPECT_EQ(switcher->model().selected(), 1) << "moving selects: " << c.what;
        desktop.pointer.position = QPointF(5, 5); // outside the panel
        switcher->tick();
        EXPECT_EQ(switcher->model().selected(), 1) << c.what;
        desktop.pointer.position = overTile(2);
        desktop.pointer.leftDown = true;
        switcher->tick();
        EXPECT_EQ(desktop.activated.value(0), c.expected) << c.what;
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(switcher->isActive()) << c.what;
            // Released and pressed again over a tile, it switches.
            desktop.pointer.leftDown = false;
            switcher->tick();
            desktop.pointer.leftDown = true;
            switcher->tick();
            EXPECT_EQ(desktop.activated, QStringList{"/p/c"}) << c.what;
        }
        EXPECT_FALSE(switcher->isActive());
    }
}

TEST_F(ProjectSwitcherSession, APressThePanelReceivesSwitchesToTheTileThere) {
    desktop.running = {app("a"), app("b"), app("c")};
    desktop.front = app("a");
    make();
    ASSERT_TRUE(desktop.tab());
    switcher->panelPressed(overTile(0)); // not shown yet
    EXPECT_TRUE(switcher->isActive());
    ASSERT_TRUE(desktop.tab());
    const QRect frame = switcher->panelFrame();
    switcher->panelPressed(QPointF(frame.left() + 2, frame.center().y())); // the margin
    EXPECT_TRUE(switcher->isActive());
    switcher->panelPressed(overTile(0));
    EXPECT_FALSE(switcher->isActive());
    EXPECT_EQ(desktop.activated, QStringList{"/p/a"});
}

TEST_F(ProjectSwitcherSession, EnablingRegistersOnceAndDisablingEndsTheSession) {
    desktop.running = {app("a"), app("b")};
    make();
    EXPECT_EQ(switcher->toggleKeyCount(), 2);
    switcher->applyEnabled();
    switcher->applyEnabled();
    EXPECT_EQ(desktop.registrations, 2);

    ASSERT_TRUE(desktop.tab());
    ASSERT_TRUE(switcher->isActive());
    ASSERT_TRUE(shared->setValue(ProjectSwitcher::kEnabledKey, false).ok());
    switcher->applyEnabled();
    EXPECT_FALSE(switcher->isActive());
    EXPECT_TRUE(desktop.activated.isEmpty());
    EXPECT_TRUE(desktop.keys.isEmpty()) << "toggle and session keys are free";

    ASSERT_TRUE(shared->setValue(ProjectSwitcher::kEnabledKey, QStringLiteral("no")).ok());
    switcher->applyEnabled();
    EXPECT_EQ(switcher->toggleKeyCount(), 2) << "a value that is not a Boolean means on";
}

TEST_F(ProjectSwitcherSession, ARefusedKeyLeavesBothFreeAndIsRetriedWhenAnAppQuits) {
    LogCapture log;
    desktop.taken = {{HotKeys::Key::Tab, HotKeys::Super}};
    make();
    EXPECT_EQ(switcher->toggleKeyCount(), 0);
    EXPECT_TRUE(desktop.keys.isEmpty()) << "Super+Shift+Tab alone is not kept";
    EXPECT_TRUE(switcher->registrationFailed());
    EXPECT_EQ(g_log, QStringList{"Couldn't register Super+Tab (status 10): another app owns it; retrying when "
                                 "an app quits"});
    switcher->appTerminated(); // still held
    EXPECT_EQ(switcher->toggleKeyCount(), 0);
    switcher->applyEnabled(); // a settings write elsewhere: no new attempt
    EXPECT_EQ(g_log.size(), 2) << g_log.join(u'\n').toStdString();
    desktop.taken.clear();
    switcher->appTerminated();
    EXPECT_EQ(switcher->toggleKeyCount(), 2);
    EXPECT_FALSE(switcher->registrationFailed());
}

TEST_F(ProjectSwitcherSession, TheSelectedAppGoneAtCommitActivatesNothing) {
    desktop.running = {app("a"), app("b")};
    desktop.front = app("a");
    make();
    ASSERT_TRUE(desktop.tab());
    desktop.gone.insert(app("b").handle);
    desktop.pointer.modifierDown = false;
    switcher->tick();
    EXPECT_FALSE(switcher->isActive());
    EXPECT_TRUE(desktop.activated.isEmpty());
}

TEST_F(ProjectSwitcherSession, StartsOnlyInTheHostOnX11AndOnce) {
    {
        LogCapture log;
        desktop.running = {app("a"), app("b")};
        ProjectSwitcher::Environment e = desktop.environment(shared);
        e.isFolderApp = true;
        ProjectSwitcher inApp(e);
        inApp.start();
        EXPECT_EQ(desktop.registrations, 0);
        EXPECT_EQ(desktop.observed, 0);
        EXPECT_TRUE(g_log.isEmpty());

        e.isFolderApp = false;
        e.platformName = QStringLiteral("wayland");
        ProjectSwitcher onWayland(e);
        onWayland.start();
        onWayland.start();
        EXPECT_EQ(desktop.registrations, 0);
        EXPECT_EQ(desktop.observed, 0);
        ASSERT_EQ(g_log.size(), 1);
        EXPECT_TRUE(g_log.first().contains("unavailable on this display (wayland)")) << g_log.first().toStdString();
    }
    make();
    switcher->start();
    EXPECT_EQ(desktop.observed, 1);
    EXPECT_EQ(desktop.registrations, 2);
}

TEST_F(ProjectSwitcherSession, ItemsComeFromTheRunningAppsWithTheirSpacesAndWaiting) {
    SpaceTheme named;
    named.name = QStringLiteral("  Harbour Works ");
    SpaceStore::save(named, "/p/b");
    SpaceTheme blank;
    blank.name = QStringLiteral("   ");
    SpaceStore::save(blank, "/p/c");
    App copy = app("b");
    copy.handle = ":bus.b2";
    App noFolder{":bus.x", std::nullopt, 0};
    desktop.running = {app("a"), app("b"), copy, noFolder, app("c")};
    desktop.waiting = {"/p/a", "/p/c/"};
    ASSERT_TRUE(shared->setValue(ProjectSwitcher::kRecentsKey, QStringList{"/p/c", "/p/b"}).ok());
    make();
    const QList<SwitcherItem> items = switcher->currentItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].id, "/p/c");
    EXPECT_EQ(items[0].name, "c") << "a blank name gives the folder's";
    EXPECT_FALSE(items[0].waiting) << "a path that differs by a final slash is another";
    EXPECT_EQ(items[1].name, "Harbour Works");
    EXPECT_EQ(items[1].space, named);
    EXPECT_EQ(items[2].id, "/p/a");
    EXPECT_TRUE(items[2].waiting);
    EXPECT_EQ(items[2].space, SpaceTheme::automatic("/p/a"));

    // Two copies of one folder: the first listed backs the item.
    desktop.front = app("c");
    desktop.pointer.modifierDown = false;
    ASSERT_TRUE(desktop.tab());
    EXPECT_EQ(desktop.activatedHandles, QStringList{":bus.b"});
}

TEST_F(ProjectSwitcherSession, LateCountsLandByIdAndRecentsAreWrittenOnlyOnChange) {
    desktop.running = {app("a"), app("b")};
    desktop.front = app("a");
    desktop.counts = {{"/p/b", 3}, {"/p/elsewhere", 1}};
    make();
    EXPECT_EQ(shared->value(ProjectSwitcher::kRecentsKey).toStringList(), QStringList{"/p/a"});
    const quint64 writes = shared->writeCount();
    switcher->noteActivation(app("a"));
    EXPECT_EQ(shared->writeCount(), writes) << "the first entry again writes nothing";
    switcher->noteActivation({":bus.x", std::nullopt, 0});
    EXPECT_EQ(shared->writeCount(), writes);

    QSignalSpy refreshed(switcher.get(), &ProjectSwitcher::claudesRefreshed);
    ASSERT_TRUE(desktop.tab());
    ASSERT_TRUE(test::waitFor([&] { return refreshed.size() == 1; }, 10000));
    ASSERT_EQ(ids(), (QStringList{"/p/a", "/p/b"}));
    EXPECT_EQ(switcher->model().items()[0].claudes, 0);
    EXPECT_EQ(switcher->model().items()[1].claudes, 3);
}

} // namespace
