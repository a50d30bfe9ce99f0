/*
 * Checks that the panes of a window follow the model of open tabs. The tests change an OpenTabs
 * object, through the workspace, the toggle button or mouse events sent to the seam, and then read
 * the result from EditorPanes: which screen is left or right, its geometry, and whether it is
 * visible. The split fraction lives in OpenTabs, while the fraction on display lives in the panes
 * and may lag behind it during an animation. Appearance and Motion are shared by the whole
 * process, so a test that alters motion settings or leaves a drag open affects what runs after it.
 */
#include "app/AnsweringWorkspace.h"
#include "app/Workspace.h"
#include "app/shell/EditorPanes.h"
#include "app/shell/SplitDivider.h"
#include "app/shell/SplitToggle.h"
#include "app/shell/TabScreen.h"
#include "files/views/CodeEditor.h"
#include "files/views/EditorScreen.h"
#include "files/views/KestroTextView.h"
#include "files/views/StyleLayer.h"
#include "kit/Motion.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "support/WindowWaits.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A project with two documents open, the second active, and the panes of a
// window 1,007 pixels wide.
struct Split : test::AnsweringWorkspace {
    Workspace workspace{true, environment(true)};
    EditorPanes* panes;
    // The window owns the panes as their parent and is declared after the workspace, so it is
    // destroyed first. The panes thus go while the open tabs they refer to still exist.
    QWidget window;

    Split() {
        // Panes take their places at once unless a test asks for motion.
        Appearance::shared().setPortalValues(std::nullopt, false);
        workspace.openFile(file("a.txt"));
        workspace.openFile(file("b.swift"));
        panes = new EditorPanes(workspace.openTabs(), [](const QString&) {}, &window);
        // 1007 is two panes of 500 and a seam of 7, so a fraction of 0.5 gives whole pixels on
        // both sides.
        panes->resize(1007, 400);
        window.resize(1007, 400);
        window.show();
    }
    // Hands the motion setting back, since the shared Appearance outlives the fixture and would
    // carry it into the next test.
    ~Split() { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }

    // A press at x, moves to each of `to`, optionally a release, on the seam,
    // in global coordinates as the seam reads them.
    void drag(double from, std::initializer_list<double> to, bool release = true) {
        SplitDivider* seam = panes->divider();
        // The event goes straight to the seam and is handled before sendEvent returns, so no event
        // loop is needed and x need not lie over the seam. What counts is the distance from the
        // press: 500 to 400 is a shift of -100 wherever the seam stands.
        auto send = [seam](QEvent::Type type, double x, Qt::MouseButtons buttons) {
            const QPointF global(x, 100);
            QMouseEvent event(type, seam->mapFromGlobal(global), global,
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(seam, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (double x : to)
            send(QEvent::MouseMove, x, Qt::LeftButton);
        // The release repeats the last position of the moves, so `to` must hold at least one value
        // when a release is wanted.
        if (release)
            send(QEvent::MouseButtonRelease, *std::prev(to.end()), Qt::NoButton);
    }
};

} // namespace

TEST(EditorPanes, PaneWidths) {
    // The seam is centred on the fraction: left is fraction * width - 3.5, and right is what
    // remains after the 7 of the seam. For 0.2 of 800 that is 160 - 3.5 = 156.5 and 800 - 7 -
    // 156.5 = 636.5. Neither pane goes below zero: 0.2 of 17 gives 3.4 - 3.5, held at 0, which
    // leaves 10 on the right, and a width of 0 leaves both panes at 0 while the seam keeps its 7.
    const struct {
        double fraction, width;
        bool split;
        double left, seam, right;
    } cases[] = {
        {0.5, 1007, false, 1007, 0, 0}, {0.5, 1007, true, 500, 7, 500}, {0.2, 800, true, 156.5, 7, 636.5},
        {0.2, 17, true, 0, 7, 10},      {0.5, 0, true, 0, 7, 0},
    };
    for (const auto& c : cases) {
        const auto w = EditorPanes::widths(c.fraction, c.width, c.split);
        EXPECT_DOUBLE_EQ(w.left, c.left) << c.fraction << " " << c.width;
        EXPECT_DOUBLE_EQ(w.seam, c.seam);
        EXPECT_DOUBLE_EQ(w.right, c.right);
    }
}

TEST(EditorPanes, TheToggleOpensTheSplitBesideTheActiveTab) {
    Split s;
    SplitToggle toggle(s.workspace.openTabs());
    EXPECT_EQ(s.panes->left()->width(), 1007);
    EXPECT_EQ(s.panes->right(), nullptr);
    EXPECT_FALSE(s.panes->divider()->isVisible());
    EXPECT_EQ(toggle.symbol(), "rectangle.split.2x1");
    EXPECT_EQ(toggle.toolTip(), "Split View (Ctrl+Alt+Shift+\\)");
    EXPECT_EQ(toggle.accessibleName(), "Split view");

    toggle.click();
    ASSERT_NE(s.panes->right(), nullptr);
    EXPECT_EQ(s.panes->left()->tab().document()->url(), s.folder + "/b.swift");
    EXPECT_EQ(s.panes->right()->tab().document()->url(), s.folder + "/a.txt");
    EXPECT_EQ(s.panes->left()->geometry(), QRect(0, 0, 500, 400));
    EXPECT_EQ(s.panes->divider()->geometry(), QRect(500, 0, 7, 400));
    EXPECT_EQ(s.panes->right()->geometry(), QRect(507, 0, 500, 400));
    EXPECT_EQ(toggle.symbol(), "rectangle.split.2x1.fill");
    EXPECT_EQ(toggle.toolTip(), "Close Split View (Ctrl+Alt+Shift+\\)");
    EXPECT_EQ(toggle.accessibleName(), "Close split view");

    // Another active tab takes the left pane only; the tab it replaces keeps
    // its screen, hidden.
    QPointer<TabScreen> left = s.panes->left();
    QPointer<TabScreen> right = s.panes->right();
    OpenTabs& tabs = s.workspace.openTabs();
    // Activates whichever tab is not in the right pane, here b.swift, so that opening c.md
    // replaces the left pane and leaves the split tab alone.
    tabs.activate(tabs.tabs().first().id() == right->id() ? tabs.tabs().last() : tabs.tabs().first());
    s.workspace.openFile(s.file("c.md"));
    ASSERT_FALSE(left.isNull());
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(s.panes->right(), right.data());
    EXPECT_EQ(s.panes->left()->tab().document()->url(), s.folder + "/c.md");

    toggle.click();
    EXPECT_EQ(s.panes->right(), nullptr);
    EXPECT_FALSE(s.panes->divider()->isVisible());
    EXPECT_EQ(s.panes->findChild<QWidget*>(QStringLiteral("leavingPicture")), nullptr); // at once
}

TEST(EditorPanes, EachTabKeepsItsEditorWhereItWasLeft) {
    Split s;
    QByteArray lines;
    for (int i = 0; i < 300; ++i)
        lines += "let value" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
    s.workspace.openFile(s.file("long.swift", lines));
    // A copy, not a reference into the list: its id is still needed after the tab has been closed.
    // The file opens after the active b.swift, which makes it the last tab.
    const WorkspaceTab longTab = s.workspace.openTabs().tabs().last();
    TabScreen* screen = s.panes->left();
    ASSERT_EQ(screen->id(), longTab.id());
    // The casts are unchecked and rest on a .swift file being shown by an EditorScreen holding a
    // CodeEditor. If that choice changes, they must change with it.
    auto* editor = static_cast<CodeEditor*>(static_cast<EditorScreen*>(screen->screen())->editor());
    KestroTextView& view = *editor->textView();
    QTextCursor caret = view.textCursor();
    caret.setPosition(view.document()->findBlockByNumber(150).position() + 4);
    view.setTextCursor(caret);
    // Set after the caret, so that placing the caret cannot alter the scroll position being
    // tested.
    view.verticalScrollBar()->setValue(120);
    const StyleLayer* style = editor->styleLayer();

    // Another tab shows; this one's screen waits hidden and comes back as
    // it was: no editor made anew, its colours kept, caret and scroll
    // position where the user left them.
    s.workspace.openTabs().activate(s.workspace.openTabs().tabs().first());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(s.panes->screen(longTab.id()), screen);
    s.workspace.openTabs().activate(longTab);
    EXPECT_EQ(s.panes->left(), screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(editor->styleLayer(), style);
    EXPECT_EQ(view.textCursor().position(), view.document()->findBlockByNumber(150).position() + 4);
    EXPECT_EQ(view.verticalScrollBar()->value(), 120);

    // Into the split and back to the left: always the one screen.
    s.workspace.openTabs().activate(s.workspace.openTabs().tabs().first());
    s.workspace.openTabs().openInSplit(longTab);
    EXPECT_EQ(s.panes->right(), screen);
    EXPECT_NE(s.panes->left(), screen);
    // Closing the active left tab while this one is in the split moves the split tab's existing
    // screen over to the left.
    s.workspace.openTabs().close(s.workspace.openTabs().tabs().first());
    EXPECT_EQ(s.panes->left(), screen);
    EXPECT_NE(s.panes->right(), screen);

    // A closed tab's screen goes with it.
    QPointer<TabScreen> closing = screen;
    s.workspace.openTabs().close(longTab);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(s.panes->screen(longTab.id()), nullptr);
}

TEST(EditorPanes, TheRightPaneLeavesTowardTheTrailingEdge) {
    Split s;
    // Must follow the fixture, whose constructor turns motion off.
    Appearance::shared().setPortalValues(std::nullopt, true);
    s.workspace.openTabs().toggleSplit();
    ASSERT_NE(s.panes->right(), nullptr);
    // The pane has to finish sliding in before the split closes, or the picture would start from
    // somewhere other than x = 507.
    ASSERT_TRUE(test::waitFor([&] { return s.panes->right()->x() == 507; }, 20000));
    s.workspace.openTabs().toggleSplit();
    EXPECT_EQ(s.panes->right(), nullptr);
    EXPECT_EQ(s.panes->left()->width(), 1007);
    const auto picture = [&] { return s.panes->findChild<QWidget*>(QStringLiteral("leavingPicture")); };
    ASSERT_NE(picture(), nullptr);
    EXPECT_EQ(picture()->geometry(), QRect(507, 0, 500, 400));
    EXPECT_TRUE(picture()->isVisible());
    // The picture may already be gone between two polls, so that counts as well; testing for null
    // first also keeps x() from being called on nothing.
    ASSERT_TRUE(test::waitFor([&] { return !picture() || picture()->x() > 700; }, 20000));
    EXPECT_TRUE(test::waitFor([&] { return picture() == nullptr; }, 20000));
}

TEST(EditorPanes, DraggingTheSeamStopsAtTheLimitsAndFollowsBack) {
    Split s;
    s.workspace.openTabs().toggleSplit();
    ASSERT_TRUE(s.panes->divider()->isVisible());

    // Far left: held at 0.2 while beyond, following again once back inside.
    s.drag(500, {499, 0, -300}, false);
    EXPECT_DOUBLE_EQ(s.workspace.openTabs().splitFraction(), 0.2);
    EXPECT_TRUE(Motion::isInFlight());
    // The shift is measured from the press at 500, not from where the limit was hit: 400 gives 0.5
    // - 100/1007, about 0.401, even though the moves before went as far as -300. The local
    // position is left empty because the seam reads the global one.
    QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(400, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.panes->divider(), &move);
    EXPECT_NEAR(s.workspace.openTabs().splitFraction(), 0.5 - 100.0 / 1007, 1e-9);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(400, 100), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(s.panes->divider(), &release);
    EXPECT_FALSE(Motion::isInFlight());

    // Far right: held at 0.8; stored in the window's own settings.
    s.drag(400, {2000});
    EXPECT_DOUBLE_EQ(s.workspace.openTabs().splitFraction(), 0.8);
    ASSERT_TRUE(Defaults::standard().flush());
    EXPECT_DOUBLE_EQ(Defaults::standard().value("splitFraction").toDouble(), 0.8);
    // 0.8 * 1007 - 3.5 is 802.1, rounded to 802 whole pixels.
    EXPECT_EQ(s.panes->left()->width(), int(std::lround(0.8 * 1007 - 3.5)));

    // An area without width: a drag changes nothing.
    s.panes->divider()->setTotalWidth(0);
    s.drag(800, {100});
    EXPECT_DOUBLE_EQ(s.workspace.openTabs().splitFraction(), 0.8);
    EXPECT_FALSE(Motion::isInFlight());
}

TEST(EditorPanes, InterruptedDragsLeaveNoMotionBehind) {
    Split s;
    s.workspace.openTabs().toggleSplit();

    // The system took the pointer: the next drag starts from where it is.
    s.drag(500, {400}, false);
    EXPECT_TRUE(Motion::isInFlight());
    s.panes->divider()->cancelDrag();
    EXPECT_FALSE(Motion::isInFlight());
    // Cancelling keeps the fraction reached, about 0.401. The next drag adds 50/1007 to it and
    // ends near 0.450, with nothing left over from the first press at 500.
    const double rest = s.workspace.openTabs().splitFraction();
    s.drag(600, {650});
    EXPECT_NEAR(s.workspace.openTabs().splitFraction(), rest + 50.0 / 1007, 1e-9);

    // A move without the button down means the release was lost.
    s.drag(600, {620}, false);
    QMouseEvent stray(QEvent::MouseMove, QPointF(), QPointF(640, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.panes->divider(), &stray);
    EXPECT_FALSE(Motion::isInFlight());

    // The split closed mid-drag.
    s.drag(600, {500}, false);
    EXPECT_TRUE(Motion::isInFlight());
    s.workspace.openTabs().toggleSplit();
    EXPECT_FALSE(Motion::isInFlight());
}

TEST(EditorPanes, ADoubleClickPutsTheSeamInTheMiddle) {
    Split s;
    s.workspace.openTabs().toggleSplit();
    // Set while motion is still off, so the panes stand at 0.3 at once and the animation checked
    // below has a known start.
    s.workspace.openTabs().setSplitFraction(0.3);
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
    auto doubleClick = [&] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), s.panes->divider()->mapToGlobal(QPointF(3, 3)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.panes->divider(), &event);
    };
    doubleClick();
    EXPECT_DOUBLE_EQ(s.workspace.openTabs().splitFraction(), 0.5);
    EXPECT_TRUE(Motion::isInFlight());
    // No event loop has run since the double click, so the shown fraction is still short of the
    // stored one.
    EXPECT_LT(s.panes->shownFraction(), 0.5); // the panes follow in an animation
    ASSERT_TRUE(test::waitFor([&] { return !Motion::isInFlight() && s.panes->shownFraction() == 0.5; }));
    EXPECT_EQ(s.panes->left()->width(), 500);

    // Reduced motion: at once, no motion.
    Appearance::shared().setPortalValues(std::nullopt, false);
    s.workspace.openTabs().setSplitFraction(0.7);
    doubleClick();
    EXPECT_FALSE(Motion::isInFlight());
    EXPECT_DOUBLE_EQ(s.panes->shownFraction(), 0.5);
}

TEST(EditorPanes, ADocumentTakesTheFocusWhenItsTabShows) {
    Split s;
    // A widget reports focus only in the active window, so the hasFocus checks below depend on
    // this wait.
    ASSERT_TRUE(test::waitActive(&s.window));
    OpenTabs& tabs = s.workspace.openTabs();
    auto textView = [](TabScreen* screen) {
        return static_cast<CodeEditor*>(static_cast<EditorScreen*>(screen->screen())->editor())->textView();
    };
    // Stays valid when the other tab shows, because a replaced tab's screen is hidden and not
    // deleted.
    KestroTextView* b = textView(s.panes->left());
    const WorkspaceTab a = tabs.tabs().first();
    // A screen is made when its tab first shows, and a.txt was already in the background when the
    // panes were built.
    ASSERT_FALSE(s.panes->screen(a.id()));

    // Asked for a tab that has no screen yet, the focus waits for it; a
    // wish for another tab withdraws it.
    tabs.focus(a);
    // The request is carried out later, not within focus(), hence the wait before the next step.
    ASSERT_TRUE(test::waitFor([&] { return a.document()->focusIntent().isPending(); }));
    tabs.focus(tabs.tabs().last());
    ASSERT_TRUE(test::waitFor([&] { return !a.document()->focusIntent().isPending(); }));
    tabs.focus(a);
    ASSERT_TRUE(test::waitFor([&] { return a.document()->focusIntent().isPending(); }));
    tabs.activate(a);
    KestroTextView* aView = textView(s.panes->left());
    EXPECT_TRUE(test::waitFor([&] { return aView->hasFocus(); }));
    // The wish is used up once granted; left pending, it could pull the focus back later.
    EXPECT_FALSE(a.document()->focusIntent().isPending());

    // Going to the next tab takes the focus to its document's text view.
    tabs.selectAdjacentTab(1);
    EXPECT_TRUE(test::waitFor([&] { return b->hasFocus(); }));
}
