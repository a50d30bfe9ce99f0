/*
 * Tests the projects home from its parts up to the whole view: cards, rows, menus and path texts
 * first, each built directly with values and callbacks, then the view over a real library. The
 * Home fixture gives that library a temporary root folder and replaces the scan and the bus with
 * values the tests set, while the view's actions only record what was asked for. A test puts
 * folders and values in place, calls make(), and after a later change asks the library to reload
 * or refresh and waits for the result before reading the view.
 */
#include "projects/views/OnlineCard.h"
#include "projects/views/ProjectMenu.h"
#include "projects/views/ProjectPath.h"
#include "projects/views/ProjectRow.h"
#include "projects/views/ProjectSortMenu.h"
#include "projects/views/ProjectsHome.h"
#include "projects/views/RecentRow.h"
#include "projects/views/SetupCard.h"

#include "kit/GlassButton.h"
#include "platform/Appearance.h"
#include "platform/Bus.h"
#include "platform/ColorMath.h"
#include "platform/DateText.h"
#include "spaces/SpaceColor.h"
#include "platform/Defaults.h"
#include "projects/ProjectSort.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <QAccessible>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

namespace {

// Gives the names as shown, in the order of the rows, so one comparison checks the filter, the
// sorting and the choice between space name and folder name.
QStringList rowNames(const QList<ProjectRow*>& rows) {
    QStringList out;
    for (const ProjectRow* row : rows)
        out.append(row->displayName());
    return out;
}

// Matches the whole text, with any "&" as the action holds it. Returns null when nothing matches,
// and the callers trigger the result directly, so the text must be one the menu has.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Sets the name alone; the other fields keep the defaults of a theme.
SpaceTheme named(const QString& name) {
    SpaceTheme theme;
    theme.name = name;
    return theme;
}

} // namespace

TEST(OnlineCard, SummaryStripAndButtonFollowThePresence) {
    struct Case {
        qint64 claudes;
        QList<qint64> ports;
        bool running;
        QString summary;
        QStringList buttons;
        QString strip;
    };
    // The summary says "No Claude running" for zero sessions but leaves servers out when there are
    // none. At most three ports become buttons and the strip counts the rest: five ports give
    // ":3000", ":5173", ":8000" and "+2". With one to three ports the strip is empty.
    const QList<Case> cases = {
        {0, {}, false, "No Claude running \u00B7 not open in Kestro", {}, "No local servers"},
        {1, {3000}, true, "1 Claude session \u00B7 1 local server \u00B7 open in Kestro", {":3000"}, ""},
        {3,
         {3000, 5173, 8000, 8080, 9000},
         true,
         "3 Claude sessions \u00B7 5 local servers \u00B7 open in Kestro",
         {":3000", ":5173", ":8000"},
         "+2"},
        {0, {1, 2, 3}, false, "No Claude running \u00B7 3 local servers \u00B7 not open in Kestro", {":1", ":2", ":3"}, ""},
        {0, {1, 2, 3, 4}, false, "No Claude running \u00B7 4 local servers \u00B7 not open in Kestro", {":1", ":2", ":3"},
         "+1"},
        {2, {}, false, "2 Claude sessions \u00B7 not open in Kestro", {}, "No local servers"},
        {0, {10000}, false, "No Claude running \u00B7 1 local server \u00B7 not open in Kestro", {":10000"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        QStringList opened;
        int actions = 0;
        // The callbacks write to locals made anew for each case, so every case counts its own
        // clicks. The name is two spaces, to reach the fallback checked below.
        OnlineCard card("/p/app", {named("  "), c.running, {c.claudes, c.ports}}, [&] { ++actions; },
                        [&](const QString& url) { opened << url; });
        EXPECT_EQ(card.summary(), c.summary);
        EXPECT_EQ(OnlineCard::stripText(c.ports), c.strip);
        QStringList buttons;
        for (QAbstractButton* port : card.portButtons())
            buttons << port->text();
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(card.mainButton()->text(), c.running ? "Switch to Project" : "Open in Kestro");
        // A blank space name falls back to the folder's.
        EXPECT_EQ(card.displayName(), "app");
        EXPECT_EQ(card.accessibleName(), "app, " + c.summary);
        if (!card.portButtons().isEmpty()) {
            QAbstractButton* first = card.portButtons().first();
            // The button reads ":3000"; dropping the colon leaves the number that the tool tip and
            // the address are built from.
            const QString port = first->text().mid(1);
            EXPECT_EQ(first->toolTip(), "Open localhost:" + port);
            EXPECT_EQ(first->accessibleName(), first->toolTip());
            first->click();
            EXPECT_EQ(opened, QStringList{"http://localhost:" + port});
        }
        card.mainButton()->click();
        // Both kinds of card, running or not, report through the same callback, once a click; the
        // button's text is what differs.
        EXPECT_EQ(actions, 1);
    }
}

TEST(OnlineCard, NewValuesKeepTheCardAndRebuildItsPorts) {
    OnlineCard card("/p/app", {named("App"), false, {0, {3000}}}, {}, {});
    // Goes from one port to two and from closed to open on the same card, so the buttons, the main
    // button's text and the summary must all follow the new values.
    card.setValues({named("App"), true, {1, {3000, 4000}}});
    EXPECT_EQ(card.portButtons().size(), 2);
    EXPECT_EQ(card.mainButton()->text(), "Switch to Project");
    EXPECT_EQ(card.summary(), "1 Claude session \u00B7 2 local servers \u00B7 open in Kestro");
}

TEST(ProjectPath, HomeBecomesTildeOnlyAtAFolderBoundary) {
    test::TempHome home;
    // Cleaned so that the expected paths, built by appending to it, have no doubled or trailing
    // slash.
    const QString h = QDir::cleanPath(home.path());
    // The last case starts with the same characters as the home folder but names its sibling: for
    // a home of "/x/me" it is "/x/me2/app", which must not turn into "~2/app".
    const struct {
        QString path;
        QString shown;
    } cases[] = {
        {h, "~"},
        {h + "/Code/app", "~/Code/app"},
        {"/srv/work/app", "/srv/work/app"},
        {h + "2/app", h + "2/app"},
    };
    // The view has its own entry point for the shortened path, and both must give the same text.
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectPath::text(c.path), c.shown) << c.path.toStdString();
        EXPECT_EQ(ProjectsHome::abbreviated(c.path), c.shown) << c.path.toStdString();
    }
}

TEST(HomeTooltips, FolderNamesShowAndAreHeardAsTheyStand) {
    // A folder's name is whatever its maker chose: markup in it shows as
    // typed, never bold, never as a picture, never with entities read.
    const QString names[] = {"<b>bold</b> name", "a &amp; b", "<img src=\"/tmp/x.png\">",
                             "&lt;i&gt; x", "<i>a</i>  b\tc", "plain"};
    for (const QString& name : names) {
        // Nothing is created on disk; the widgets only get the path as text. The slash in "</b>"
        // is therefore harmless, as the whole string is compared.
        const QString folder = "/p/" + name;
        ProjectRow row(folder, {named(name), false, QDateTime::currentDateTime()}, {});
        RecentRow recent(folder, {});
        OnlineCard card(folder, {named(name), true, {1, {}}}, {}, {});
        ProjectPath path(folder);
        // Screen readers hear it as it stands too, not as the escaped markup.
        for (QWidget* w : std::initializer_list<QWidget*>{&row, &recent, &card, &path}) {
            // The raw tool tip may hold escaped markup, so the comparison goes through the helper
            // and not straight to toolTip().
            EXPECT_EQ(test::shownToolTip(w->toolTip()), folder) << w->metaObject()->className();
            EXPECT_EQ(test::heardDescription(w), folder) << w->metaObject()->className();
        }
    }
}

TEST(ProjectRow, SpokenDateFollowsThePaintedOne) {
    // The second value says whether motion is allowed, so false means Reduce Motion. Appearance is
    // one shared object, and the setting reaches beyond this row.
    Appearance::shared().setPortalValues(std::nullopt, false);
    const QDateTime made = QDateTime::currentDateTime();
    QDateTime now = made;
    // The clock reads `now` by reference, so changing the variable below ages the row without any
    // waiting.
    ProjectRow row("/p/a", {named("A"), false, made}, {}, nullptr, [&now] { return now; });
    const QString first = row.accessibleName();
    now = made.addSecs(3 * 3600);
    row.resize(500, ProjectRow::kHeight);
    // grab() makes the row paint without being shown, and painting is what brings the spoken text
    // up to date. Without it the name would still carry the first date.
    row.grab();
    EXPECT_NE(row.accessibleName(), first);
    EXPECT_EQ(row.accessibleName(), "A, /p/a, " + DateText::relative(3 * 3600));
}

TEST(ProjectRow, DateBadgeChevronAndSpokenText) {
    Appearance::shared().setPortalValues(std::nullopt, false);
    const QDateTime now = QDateTime::currentDateTime();
    // Copies the time, so both rows measure from the same fixed moment and their texts can't
    // change during the test.
    const auto clock = [now] { return now; };
    // The distant past stands for a project never opened: it gives no date text, and the spoken
    // text ends after the path with no empty part. The empty name falls back to the folder's.
    ProjectRow idle("/p/idle", {named(""), false, ProjectSorting::distantPast()}, {}, nullptr, clock);
    EXPECT_TRUE(idle.dateText().isEmpty());
    EXPECT_FALSE(idle.hasBadge());
    EXPECT_EQ(idle.spokenText(), "idle, /p/idle");

    int opened = 0;
    ProjectRow live("/p/live", {named("Live One"), true, now.addSecs(-2 * 3600)}, [&] { ++opened; }, nullptr, clock);
    EXPECT_FALSE(live.dateText().isEmpty());
    EXPECT_TRUE(live.hasBadge());
    // The badge is spoken as "Open" between the path and the date, so a listener learns what the
    // colour shows.
    EXPECT_EQ(live.spokenText(), "Live One, /p/live, Open, " + live.dateText());
    EXPECT_EQ(live.accessibleName(), live.spokenText());
    EXPECT_EQ(test::shownToolTip(live.toolTip()), "/p/live");
    live.click();
    EXPECT_EQ(opened, 1);

    // Under Reduce Motion the chevron comes and goes at once.
    live.resize(500, ProjectRow::kHeight);
    live.show();
    EXPECT_EQ(live.chevronOpacity(), 0);
    // The enter and leave events are sent by hand, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&live, &enter);
    EXPECT_TRUE(live.isHovering());
    EXPECT_EQ(live.chevronOpacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&live, &leave);
    EXPECT_EQ(live.chevronOpacity(), 0);
    // Clears the values set above, so that tests run later in the same process don't inherit
    // Reduce Motion.
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(ProjectRow, ADoubleClickOpensOnce) {
    // Opening a project moves it to the top of a list by recent use, so the
    // second press of a double-click lands on whichever row took its place;
    // so do the online cards.
    int opened = 0;
    ProjectRow project("/p/a", {named("A"), false, QDateTime()}, [&] { ++opened; });
    RecentRow recent("/p/b", [&] { ++opened; });
    OnlineCard card("/p/c", {named("C"), false, {0, {8080}}}, [&] { ++opened; }, {});
    // The three differ in class, so the list is typed by their common base.
    for (QAbstractButton* row : std::initializer_list<QAbstractButton*>{&project, &recent, card.mainButton()}) {
        SCOPED_TRACE(row->metaObject()->className());
        opened = 0;
        row->resize(400, 60);
        QTest::mouseClick(row, Qt::LeftButton);
        // Stands for the second press of a double-click; the release after it would count as
        // another click if the button did not ignore it.
        QTest::mouseDClick(row, Qt::LeftButton);
        QTest::mouseRelease(row, Qt::LeftButton);
        EXPECT_EQ(opened, 1);
        // A second later this is a click of its own and must open again: the guard covers the
        // double-click and does not disable the button. The empty position means the middle of the
        // widget.
        QTest::mouseClick(row, Qt::LeftButton, {}, {}, 1000);
        EXPECT_EQ(opened, 2);
    }
}

TEST(ProjectRow, BadgeReadsInEverySpaceColor) {
    // Goes through the full list of colours, so a colour added to it is checked without touching
    // this test. Ink and ground both come from the accent, and 4.5 is the contrast WCAG AA asks
    // for normal text.
    for (SpaceColor color : SpaceColors::all()) {
        const QColor accent = SpaceColors::color(color);
        EXPECT_GE(ColorMath::contrast(ProjectRow::badgeInk(accent), ProjectRow::badgeGround(accent)), 4.5)
            << accent.name().toStdString();
    }
}

TEST(ProjectMenu, EntriesOpenRevealAndCopyTheFullPath) {
    test::TempHome home;
    const QString folder = home.file("Code/app");
    int opened = 0;
    QStringList revealed;
    // Revealing goes through a callback, so the test sees the path and no file manager starts.
    ProjectMenu running(folder, "App & Co", true, [&] { ++opened; }, nullptr,
                        [&](const QString& path) { revealed << path; });
    QStringList texts;
    for (QAction* action : running.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Qt reads a single "&" in an action's text as the mark of a shortcut letter, so the one in
    // the name is doubled to show as itself.
    EXPECT_EQ(texts, (QStringList{"Switch to App && Co", "-", "Reveal in File Manager", "Copy Path"}));
    running.actions()[0]->trigger();
    EXPECT_EQ(opened, 1);
    actionNamed(&running, "Reveal in File Manager")->trigger();
    EXPECT_EQ(revealed, QStringList{folder});
    // Puts a known text there first, so a copy that does nothing can't pass on what an earlier
    // test left.
    QApplication::clipboard()->setText("before");
    actionNamed(&running, "Copy Path")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), folder);

    // A project that is not running gets the plain word, without its name.
    EXPECT_EQ(ProjectMenu::openTitle("App", false), "Open");
}

TEST(SetupCard, BothStates) {
    SetupCard card;
    card.setState(ProjectsLibrary::RootStatus::NeedsSetup, "Claude Projects");
    EXPECT_EQ(card.title(), "Where do your projects live?");
    // Asks isHidden() because the card itself is not shown here: isVisible() would be false for
    // its buttons in both states.
    EXPECT_FALSE(card.createButton()->isHidden());
    EXPECT_EQ(card.createButton()->text(), "Create \u201CClaude Projects\u201D in Documents");
    EXPECT_EQ(card.chooseButton()->text(), "Choose a Folder\u2026");

    // The name now means the root that has gone, not a folder to create, so the create button goes
    // and choosing another folder stays.
    card.setState(ProjectsLibrary::RootStatus::Missing, "Work");
    EXPECT_EQ(card.title(), "Kestro can\u2019t find \u201CWork\u201D right now");
    EXPECT_TRUE(card.createButton()->isHidden());
    EXPECT_FALSE(card.chooseButton()->isHidden());
}

TEST(ProjectSortMenu, PicksFlipsAndStoresTheOrder) {
    test::TempHome home;
    // The domain is opened after the temporary home exists and holds no order yet, so the menu
    // starts with Recent, newest first.
    Defaults& domain = Defaults::domain("com.quillmoor.kestro.sorttest");
    ProjectSortMenu menu(domain);
    EXPECT_EQ(menu.accessibleName(), "Sort by Recent, Newest First");
    EXPECT_EQ(menu.toolTip(), "Sort projects");
    {
        // Made without a parent, so the unique_ptr is its sole owner and frees it at the end of
        // the block.
        std::unique_ptr<QMenu> items(menu.makeMenu(nullptr));
        QStringList texts;
        // Writes "*" after a checked entry and "^" after one with an icon, and skips entries
        // without text. The expected list shows that the current sort is marked by an icon and the
        // direction by a check.
        for (QAction* action : items->actions())
            if (!action->text().isEmpty())
                texts << action->text() + (action->isChecked() ? "*" : "") + (action->icon().isNull() ? "" : "^");
        EXPECT_EQ(texts, (QStringList{"Recent^", "Name", "Date Created", "Order", "Oldest First", "Newest First*"}));
        actionNamed(items.get(), "Name")->trigger();
    }
    EXPECT_EQ(menu.accessibleName(), "Sort by Name, A to Z");
    // Choosing the current sort again turns its direction round.
    menu.select(ProjectSort::Name);
    EXPECT_EQ(menu.accessibleName(), "Sort by Name, Z to A");
    // Another sort starts in its own usual direction: Created begins with the newest and does not
    // take over the Z to A of Name.
    menu.select(ProjectSort::Created);
    EXPECT_EQ(menu.accessibleName(), "Sort by Date Created, Newest First");
    {
        // Built again because the entries for the direction are worded for the current sort: the
        // dates have "Oldest First", names run A to Z.
        std::unique_ptr<QMenu> items(menu.makeMenu(nullptr));
        actionNamed(items.get(), "Oldest First")->trigger();
    }
    // True stands for ascending, which for dates means the oldest first.
    EXPECT_EQ(menu.state(), (ProjectSorting::State{ProjectSort::Created, true}));
    // A new menu over the same settings (a restart) reads the same order.
    ProjectSortMenu again(domain);
    EXPECT_EQ(again.state(), menu.state());
}

namespace {

// A home over a library of a temporary root, with fake scans and bus.
class Home : public ::testing::Test {
protected:
    // Prepares the settings and fakes but builds neither library nor view, so a test can still add
    // folders or change the stored root before make().
    void SetUp() override {
        root = home.file("Work");
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(Shared::defaults().setValue("projectsRoot", root).ok());
        // Reads the member at the time of the call, so a test changes `presence` and refreshes;
        // there is no need to set the scan again.
        env.scan = [this](const QStringList&) { return presence; };
        env.busNames = [this] { return busNames; };
        env.watchBus = false;
        actions.openFolder = [this](const QString& folder) { opened << folder; };
        actions.clearRecents = [this] { ++cleared; };
        actions.shown = [this] { ++shown; };
        // Looked up by the folder's last name, unlike `presence`, which goes by full path. A
        // folder without an entry gets a default theme, and its row then shows the folder's name.
        actions.space = [this](const QString& folder) { return spaces.value(QFileInfo(folder).fileName()); };
        actions.reveal = [this](const QString& path) { revealed << path; };
    }

    QString project(const QString& name) {
        const QString path = root + u'/' + name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The library must exist and have finished its first load before the view is built on it, so
    // that the first refresh already shows the projects on disk.
    void make() {
        library = std::make_unique<ProjectsLibrary>(env);
        settle();
        view = std::make_unique<ProjectsHome>(*library, Defaults::domain("com.quillmoor.kestro.hometest"), actions);
        view->resize(1000, 800);
        view->refresh();
    }

    // Waits for both the reload and the scan, as either one can still change what the view shows.
    void settle() {
        ASSERT_TRUE(test::waitFor([&] { return !library->isReloading() && !library->isScanning(); }, 30000));
    }

    // For use after folders were added or removed on disk: the new list is loaded completely
    // before the view is brought up to date.
    void reload() {
        library->reload();
        settle();
        view->refresh();
    }

    QStringList shownRows() const { return rowNames(view->shownRows()); }

    test::TempHome home;
    QString root;
    ProjectsLibrary::Environment env;
    ProjectsHome::Actions actions;
    QMap<QString, ProjectPresence> presence;
    QStringList busNames;
    QHash<QString, SpaceTheme> spaces;
    QStringList opened;
    QStringList revealed;
    int cleared = 0;
    int shown = 0;
    // Members are destroyed in reverse order, so the view goes before the library it refers to,
    // and both go before the values their callbacks read.
    std::unique_ptr<ProjectsLibrary> library;
    std::unique_ptr<ProjectsHome> view;
};

} // namespace

TEST_F(Home, SearchFiltersTrimsAndOpensTheFirstSorted) {
    for (const char* name : {"alpha", "Beta", "gamma"})
        project(name);
    spaces.insert("gamma", named("Rocket Lab"));
    make();
    // Leaves the default Recent for Name, A to Z. "alpha" before "Beta" shows that case is
    // ignored, since a plain comparison would put the capital first.
    view->sortMenu()->select(ProjectSort::Name);
    EXPECT_EQ(shownRows(), (QStringList{"alpha", "Beta", "Rocket Lab"}));

    const struct {
        QString query;
        QStringList rows;
    } cases[] = {
        {"  BET\t", {"Beta"}},  // trimmed, case ignored
        {"rocket", {"Rocket Lab"}}, // the space's name
        {"a", {"alpha", "Beta", "Rocket Lab"}},
        {"   ", {"alpha", "Beta", "Rocket Lab"}}, // spaces only match all
    };
    for (const auto& c : cases) {
        view->searchField()->setText(c.query);
        EXPECT_EQ(shownRows(), c.rows) << c.query.toStdString();
    }

    // Return opens the first of the sorted list; Escape clears the field.
    view->sortMenu()->select(ProjectSort::Name); // Z to A
    // Matches all three, so the first row depends on the order alone: Z to A puts Rocket Lab on
    // top. What opens is its folder "gamma", not a path made from the space's name.
    view->searchField()->setText("a");
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{root + "/gamma"});
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_EQ(view->searchField()->text(), "");

    view->searchField()->setText("zzz");
    EXPECT_TRUE(view->shownRows().isEmpty());
    EXPECT_EQ(view->emptyText(), "Nothing matches \u201Czzz\u201D.");
    // Choosing another folder is offered for an empty folder, not for a search without a match.
    EXPECT_TRUE(view->emptyChooseButton()->isHidden());
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    // Return with no rows opens nothing, so the count stays at the one opening from above.
    EXPECT_EQ(opened.size(), 1);

    // A click on a row opens its folder.
    view->searchField()->clear();
    view->rowFor(root + "/alpha")->click();
    EXPECT_EQ(opened.last(), root + "/alpha");
}

TEST_F(Home, DetailLineEmptyStateAndMenuActions) {
    make();
    EXPECT_EQ(view->detailText(), "0 projects \u00B7 ~/Work");
    EXPECT_EQ(view->emptyText(), "No projects in this folder yet.");
    EXPECT_FALSE(view->emptyChooseButton()->isHidden());
    // The tip names the root folder, so it changes with the folder chosen.
    EXPECT_EQ(test::shownToolTip(view->newProjectButton()->toolTip()), "Create a folder in Work and open it (Ctrl+N)");

    project("only");
    // The folder was made after make(), so the list has to be loaded again for the count and the
    // rows to change.
    reload();
    EXPECT_EQ(view->detailText(), "1 project \u00B7 ~/Work");
    EXPECT_EQ(shownRows(), QStringList{"only"});

    QMenu* more = view->moreMenu();
    QStringList texts;
    for (QAction* action : more->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Open Folder\u2026", "-", "Choose Projects Folder\u2026", "Reveal Projects Folder", "-",
                                  "Clear Recents"}));
    // The menu's entries only call the actions handed to the view, which here record the path and
    // count the call.
    actionNamed(more, "Reveal Projects Folder")->trigger();
    EXPECT_EQ(revealed, QStringList{root});
    actionNamed(more, "Clear Recents")->trigger();
    EXPECT_EQ(cleared, 1);
}

TEST_F(Home, SetupCardForEachRootState) {
    // SetUp stored a root; taking it away before make() gives the state of a first start.
    ASSERT_TRUE(Shared::defaults().remove("projectsRoot").ok());
    make();
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::NeedsSetup);
    EXPECT_TRUE(view->isSetupShown());
    EXPECT_EQ(view->setupCard()->title(), "Where do your projects live?");
    // Searching shows the (empty) list instead.
    view->searchField()->setText("x");
    EXPECT_FALSE(view->isSetupShown());
    view->searchField()->clear();

    // The click has the library create and load the folder, so the test waits for it and refreshes
    // before it looks at the new state.
    view->setupCard()->createButton()->click();
    settle();
    view->refresh();
    EXPECT_EQ(library->status(), ProjectsLibrary::RootStatus::Ready);
    EXPECT_FALSE(view->isSetupShown());
    EXPECT_EQ(view->emptyText(), "No projects in this folder yet.");

    // A chosen root that vanished.
    ASSERT_TRUE(QDir().mkpath(home.file("Gone")));
    // Stored before the second make(), so the new library starts with a root that exists. It is
    // empty, and that alone does not bring up the set-up card.
    ASSERT_TRUE(Shared::defaults().setValue("projectsRoot", home.file("Gone")).ok());
    make();
    EXPECT_FALSE(view->isSetupShown());
    ASSERT_TRUE(QDir(home.file("Gone")).removeRecursively());
    // The setting still names the folder, so this is a missing root and not a first start: the
    // card names what it can't find and offers no create button.
    reload();
    EXPECT_TRUE(view->isSetupShown());
    EXPECT_EQ(view->setupCard()->title(), "Kestro can\u2019t find \u201CGone\u201D right now");
    EXPECT_TRUE(view->setupCard()->createButton()->isHidden());
}

TEST_F(Home, OnlineCardsForLiveProjectsOnly) {
    const QString app = project("app");
    const QString server = project("server");
    project("quiet");
    // Three projects cover the cases: "server" has a port but isn't open, "app" is open but has no
    // port, and "quiet" has neither and must get no card.
    presence.insert(server, {0, {8080}});
    // Running is judged by a name on the bus, which is derived from the project's folder.
    busNames << Bus::nameFor(SpaceApps::bundleIdentifier(app));
    make();
    library->refreshRunning();
    library->refreshPresence();
    // The two results arrive on their own, so the view is refreshed on each try until both cards
    // are there.
    ASSERT_TRUE(test::waitFor([&] {
        view->refresh();
        return view->shownCards().size() == 2;
    }));
    EXPECT_TRUE(view->isOnlineShown());
    QStringList cards;
    for (OnlineCard* card : view->shownCards())
        cards << card->summary();
    // Sorted because the order of the cards is not what is tested here.
    cards.sort();
    EXPECT_EQ(cards, (QStringList{"No Claude running \u00B7 1 local server \u00B7 not open in Kestro",
                                  "No Claude running \u00B7 open in Kestro"}));
    // The badge marks a project open in Kestro; a local server alone earns a card but no badge.
    EXPECT_TRUE(view->rowFor(app)->hasBadge());
    EXPECT_FALSE(view->rowFor(server)->hasBadge());
    view->shownCards().first()->mainButton()->click();
    EXPECT_EQ(opened.size(), 1);
    // Not while searching.
    view->searchField()->setText("a");
    EXPECT_FALSE(view->isOnlineShown());
}

// What a screen reader reaches from `widget`: every name and text in its
// accessibility tree.
void collectSpoken(QAccessibleInterface* node, QStringList& out, int depth = 0) {
    // A missing interface ends the branch, whether it is the widget's own or a child's, and the
    // depth limit keeps a tree that loops from recursing without end.
    if (!node || depth > 40)
        return;
    // Value is read as well as Name because some widgets, such as a text field, carry their text
    // there.
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value})
        if (const QString text = node->text(kind); !text.isEmpty())
            out << text;
    for (int i = 0; i < node->childCount(); ++i)
        collectSpoken(node->child(i), out, depth + 1);
}

// The texts are gathered afresh on each call, so a list taken before a change must be taken again.
// Callers look for whole entries, not for parts of them.
QStringList spoken(QWidget* widget) {
    QStringList out;
    collectSpoken(QAccessible::queryAccessibleInterface(widget), out);
    return out;
}

// Texts out of sight are out of the screen reader's tree too, and come back
// with their views: the set-up card, the empty state and its button, the
// online section while a search runs.
TEST_F(Home, HiddenTextsLeaveTheScreenReadersTree) {
    const QString server = project("server");
    project("quiet");
    presence.insert(server, {0, {8080}});
    make();
    view->show();
    library->refreshPresence();
    ASSERT_TRUE(test::waitFor([&] {
        view->refresh();
        return view->isOnlineShown();
    }));
    QStringList texts = spoken(view.get());
    EXPECT_TRUE(texts.contains("Online"));
    EXPECT_FALSE(texts.contains(view->setupCard()->title()));
    EXPECT_FALSE(texts.contains("No projects in this folder yet."));
    EXPECT_FALSE(texts.contains(QStringLiteral("Choose Projects Folder\u2026")));

    // Matches neither project, so the empty state appears and the online section goes, though the
    // server is still live.
    view->searchField()->setText("zzz");
    texts = spoken(view.get());
    EXPECT_FALSE(texts.contains("Online"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Nothing matches \u201Czzz\u201D."))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Choose Projects Folder\u2026")));

    view->searchField()->clear();
    texts = spoken(view.get());
    EXPECT_TRUE(texts.contains("Online"));
    EXPECT_FALSE(texts.contains(QStringLiteral("Nothing matches \u201Czzz\u201D.")));

    // Without its folder the home shows the set-up card alone.
    ASSERT_TRUE(QDir(root).removeRecursively());
    reload();
    ASSERT_TRUE(view->isSetupShown());
    texts = spoken(view.get());
    EXPECT_TRUE(texts.contains(view->setupCard()->title())) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("No projects in this folder yet."));
    // The row may no longer exist once the root is gone; rowFor() is tested first because null has
    // no name to ask for.
    EXPECT_FALSE(view->rowFor(server) && texts.contains(view->rowFor(server)->accessibleName()));
}

// Only the rows near the screen are shown; when the online cards above the
// list go, the rows they pushed out of sight come into it and must show.
TEST_F(Home, RowsShowWhenTheOnlineCardsAboveThemGo) {
    // 30 projects with ports 8000 to 8029, each with a server of its own, make enough cards to
    // fill more than the window's height of 700.
    for (int i = 0; i < 30; ++i)
        presence.insert(project(QStringLiteral("server%1").arg(i)), {0, {8000 + i}});
    make();
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(test::waitExposed(view.get()));
    // The home follows the library by itself, as in the application.
    library->refreshPresence();
    ASSERT_TRUE(test::waitFor([&] { return view->shownCards().size() == 30; }));
    // The row is still in the list but is hidden while the cards keep it out of sight; isVisible()
    // tells the two apart.
    ASSERT_TRUE(test::waitFor([&] { return !view->shownRows().first()->isVisible(); }));

    // The next scan finds no servers, so the whole section goes and the list moves up. Nothing but
    // the view itself can show the rows again here, as the test does not call refresh().
    presence.clear();
    library->refreshPresence();
    ASSERT_TRUE(test::waitFor([&] { return !view->isOnlineShown(); }));
    EXPECT_TRUE(test::waitFor([&] { return view->shownRows().first()->isVisible(); }));
}

TEST_F(Home, ShowingFocusesTheSearchAndTellsItsMaker) {
    make();
    view->show();
    ASSERT_TRUE(test::waitFor([&] { return shown == 1; }));
    view->activateWindow();
    // A widget has the application's focus only while its window is active, so this has to come
    // before the focus is read.
    ASSERT_TRUE(test::waitActive(view.get()));
    EXPECT_EQ(QApplication::focusWidget(), view->searchField());
}

TEST_F(Home, NewOrderGlidesUnlessMotionIsReduced) {
    for (const char* name : {"alpha", "beta", "gamma"})
        project(name);
    make();
    view->show();
    ASSERT_TRUE(test::waitExposed(view.get()));
    // Compares the rows' real positions with their order in the list: each must lie strictly below
    // the one before it. During a glide the list is already in the new order while the positions
    // lag behind.
    const auto inPlace = [this] {
        const QList<ProjectRow*>& rows = view->shownRows();
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows[i]->y() <= rows[i - 1]->y())
                return false;
        return true;
    };
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        Appearance::shared().setPortalValues(std::nullopt, !reduced);
        view->sortMenu()->select(ProjectSort::Name);
        // Lets the move from the first choice end, so that isReordering() below speaks for the
        // flip alone.
        ASSERT_TRUE(test::waitFor([&] { return !view->isReordering(); }));
        // Read from the view rather than written out, so the check needs only that the flip
        // reverses it.
        const QStringList order = rowNames(view->shownRows());
        view->sortMenu()->select(ProjectSort::Name); // flips the order
        // The list changes at once in both modes; only the movement on the screen takes time.
        EXPECT_EQ(rowNames(view->shownRows()), QStringList(order.rbegin(), order.rend()));
        EXPECT_EQ(view->isReordering(), !reduced);
        // Without motion the rows must be in place straight away, with no waiting.
        if (reduced) {
            EXPECT_TRUE(inPlace());
        }
        ASSERT_TRUE(test::waitFor([&] { return !view->isReordering(); }));
        EXPECT_TRUE(inPlace());
    }
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}
