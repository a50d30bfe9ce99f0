#include "app/AnsweringWorkspace.h"
#include "app/AppLifecycle.h"
#include "app/KeptText.h"
#include "app/shell/KeptTextNotice.h"
#include "app/shell/DetailView.h"
#include "app/shell/EditorArea.h"
#include "app/shell/PanelDivider.h"
#include "app/shell/RootView.h"
#include "app/shell/ShellViews.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/SpaceViews.h"
#include "app/shell/TitleRow.h"
#include "console/PaneChat.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/TerminalPanelView.h"
#include "files/views/KestroTextView.h"
#include "kit/FollowFocusIntent.h"
#include "kit/ChromeScheme.h"
#include "kit/Motion.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "spaces/SpaceAppearance.h"
#include "spaces/views/SpaceIconView.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QEnterEvent>
#include <QLabel>
#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QMimeData>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace kestro;
using Layout = DetailView::EditorLayout;

TEST(DetailLayout, TargetLayoutsAndEditorHeight) {
    struct Case {
        bool visible, tab, maximized;
        Layout expected;
    };
    for (const Case& c : {Case{false, true, false, Layout::full}, Case{false, false, true, Layout::full},
                          Case{true, false, false, Layout::hidden}, Case{true, true, true, Layout::hidden},
                          Case{true, true, false, Layout::shared}})
        EXPECT_EQ(DetailView::target(c.visible, c.tab, c.maximized), c.expected);
    EXPECT_LT(Layout::full, Layout::shared);
    EXPECT_LT(Layout::shared, Layout::hidden);

    // The middle of the 7-pixel seam lies at fraction × H, and never below 0.
    EXPECT_DOUBLE_EQ(DetailView::editorHeight(0.5, 600), 296.5);
    EXPECT_DOUBLE_EQ(DetailView::editorHeight(0.005, 600), 0);
    EXPECT_DOUBLE_EQ(DetailView::editorHeight(0.5, 0), 0);
}

TEST(DetailLayout, HandleClampsAndStoredWidths) {
    EXPECT_DOUBLE_EQ(SidebarColumn::dragWidth(244, 500), 420);
    EXPECT_DOUBLE_EQ(SidebarColumn::dragWidth(244, -500), 190);
    EXPECT_DOUBLE_EQ(SidebarColumn::dragWidth(244, 10), 254);
    EXPECT_DOUBLE_EQ(SidebarColumn::storedWidth(QVariant()), 244);
    EXPECT_DOUBLE_EQ(SidebarColumn::storedWidth(QStringLiteral("wide")), 244);
    EXPECT_DOUBLE_EQ(SidebarColumn::storedWidth(QVariant(true)), 244);
    EXPECT_DOUBLE_EQ(SidebarColumn::storedWidth(QVariant(qlonglong(600))), 600); // kept until the next drag
    EXPECT_DOUBLE_EQ(SidebarColumn::storedWidth(QVariant(300.5)), 300.5);

    EXPECT_DOUBLE_EQ(*PanelDivider::dragFraction(0.5, 600, 600), 0.85);
    EXPECT_DOUBLE_EQ(*PanelDivider::dragFraction(0.5, -600, 600), 0.15);
    EXPECT_DOUBLE_EQ(*PanelDivider::dragFraction(0.5, 60, 600), 0.6);
    EXPECT_FALSE(PanelDivider::dragFraction(0.5, 60, 0).has_value());
}

TEST(DetailLayout, ChromeSchemeAndAppearance) {
    EXPECT_TRUE(chromeIsDark(QColor(Qt::black)));
    EXPECT_TRUE(chromeIsDark(QColor()));
    EXPECT_FALSE(chromeIsDark(QColor(Qt::white)));
    EXPECT_FALSE(chromeIsDark(QColor(230, 230, 230)));
    EXPECT_TRUE(chromeIsDark(QColor(60, 60, 60)));

    EXPECT_EQ(RootView::preferredAppearance(true, SpaceAppearance::dark), std::optional<bool>(true));
    EXPECT_EQ(RootView::preferredAppearance(true, SpaceAppearance::light), std::optional<bool>(false));
    EXPECT_EQ(RootView::preferredAppearance(true, SpaceAppearance::system), std::nullopt);
    EXPECT_EQ(RootView::preferredAppearance(false, SpaceAppearance::light), std::optional<bool>(true));
}

TEST(DetailLayout, DropsOpenOnlyTheirFirstLocalItem) {
    QMimeData three;
    three.setUrls({QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b"), QUrl::fromLocalFile("/tmp/c")});
    EXPECT_EQ(RootView::droppedPath(&three), std::optional<QString>("/tmp/a"));
    QMimeData web;
    web.setUrls({QUrl("https://example.com/"), QUrl::fromLocalFile("/tmp/a")});
    EXPECT_EQ(RootView::droppedPath(&web), std::nullopt);
    QMimeData none;
    EXPECT_EQ(RootView::droppedPath(&none), std::nullopt);
}

namespace {

// A view that, like a terminal, keeps its size while a motion holds resizes
// and counts the resizes it takes.
class ResizeProbe : public QWidget {
public:
    using QWidget::QWidget;
    int taken = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        if (!Motion::holdsResize(this, event->oldSize(), event->size()))
            ++taken;
    }
};

struct Window {
    test::AnsweringWorkspace p;
    Workspace w;
    Defaults& settings = Defaults::standard();
    RootView root;

    explicit Window(RootView::Views views = {})
        : w(true, p.environment()),
          root(w, settings, std::move(views)) {
        root.resize(1180, 780);
        root.show();
        EXPECT_TRUE(test::waitExposed(&root));
    }
};

} // namespace

TEST(RootLayout, PlacesTheColumnTitleRowAndCard) {
    // The sidebar takes its place at once (it slides otherwise).
    Appearance::shared().setPortalValues(std::nullopt, false);
    Window win;
    ASSERT_TRUE(win.w.root().has_value());
    ASSERT_TRUE(win.root.isProjectShown());
    win.w.setSidebarVisible(true);
    const int column = win.root.sidebarColumn()->width();
    EXPECT_EQ(column, 244);
    EXPECT_EQ(win.root.titleRow()->geometry(), QRect(column, 0, 1180 - column, 52));
    EXPECT_EQ(win.root.card()->geometry(), QRect(column + 2, 52, 1180 - column - 12, 780 - 52 - 10));
    EXPECT_EQ(win.root.titleRow()->projectName(), QStringLiteral("proj"));

    win.w.setSidebarVisible(false);
    EXPECT_FALSE(win.root.sidebarColumn()->isVisible());
    EXPECT_EQ(win.root.card()->geometry().left(), 10);
    auto* toggle = win.root.titleRow()->findChild<SidebarToggle*>();
    ASSERT_NE(toggle, nullptr);
    QTest::qWait(0);
    EXPECT_EQ(toggle->mapTo(&win.root, QPoint(0, 0)).x(), 102);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show Sidebar (Ctrl+Shift+S)"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show sidebar"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(win.w.isSidebarVisible());
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// Text kept aside when the last run was ended by a signal is told at the
// project's next start, once: opening it, showing its folder or dismissing
// the notice marks it seen.
TEST(RootLayout, TellsOnceWhereTheLastRunKeptUnsavedText) {
    test::AnsweringWorkspace p;
    QStringList external;
    Workspace::Environment env = p.environment();
    env.openExternally = [&](const QUrl& url) { external << url.toLocalFile(); };
    Workspace w(true, std::move(env));
    const QString original = p.folder + "/notes.md";
    const QString kept = p.home.write(".local/share/kestro/Unsaved/2026-01-02 03.04.05 notes.md", "mine\n");
    EXPECT_EQ(QFileInfo(kept).absolutePath(), AppLifecycle::unsavedFolder());
    enum class Act { open, folder, dismiss };
    for (const Act act : {Act::open, Act::folder, Act::dismiss}) {
        SCOPED_TRACE(int(act));
        KeptText::record(p.folder, {{original, kept}});
        auto root = std::make_unique<RootView>(w, Defaults::standard(), RootView::Views{});
        root->resize(900, 600);
        root->show();
        KeptTextNotice* notice = root->keptTextNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->label()->text(),
                  "Kestro was ended before it could save \u201Cnotes.md\u201D, so your text was kept in "
                  "\u201C2026-01-02 03.04.05 notes.md\u201D in ~/.local/share/kestro/Unsaved.");
        EXPECT_EQ(notice->accessibleName(), notice->label()->text());
        // The actions, then the dismiss button, in the bar's order.
        QList<QAbstractButton*> buttons;
        QStringList names;
        for (int i = 0; i < notice->layout()->count(); ++i)
            if (auto* b = qobject_cast<QAbstractButton*>(notice->layout()->itemAt(i)->widget())) {
                buttons << b;
                names << (b->text().isEmpty() ? b->accessibleName() : b->text());
            }
        EXPECT_EQ(names, QStringList({"Open", "Show in Folder", "Dismiss"}));
        ASSERT_EQ(buttons.size(), 3);
        QAbstractButton* button = buttons[int(act)];
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(notice->isVisible());
        EXPECT_TRUE(KeptText::unseen(p.folder).isEmpty());
        // Not shown again.
        EXPECT_FALSE(RootView(w, Defaults::standard(), {}).keptTextNotice()->isVisibleTo(nullptr));
    }
    EXPECT_EQ(test::AnsweringWorkspace::openNames(w), QStringList({"2026-01-02 03.04.05 notes.md"}));
    EXPECT_EQ(external, QStringList({AppLifecycle::unsavedFolder()}));
    // Several are named together, with the folder that holds them.
    EXPECT_EQ(KeptTextNotice::message({{original, kept}, {p.folder + "/b.txt", kept + "2"}}),
              "Kestro was ended before it could save \u201Cnotes.md\u201D, \u201Cb.txt\u201D, so your text was "
              "kept in ~/.local/share/kestro/Unsaved.");
    // A name that would turn the sentence around reads as the sidebar shows it.
    EXPECT_TRUE(KeptTextNotice::message({{p.folder + "/report\u202Etxt.exe", kept}}).contains("report<U+202E>txt.exe"));
}

// The space views give the title row the space's icon, named as the project,
// which follows a change of space.
TEST(RootLayout, TheSpaceIconFollowsTheSpace) {
    test::AnsweringWorkspace p;
    Workspace w(true, p.environment());
    RootView::Views views;
    addSpaceViews(views, w);
    ASSERT_TRUE(views.spaceIcon);
    QWidget parent;
    auto* icon = qobject_cast<SpaceIconView*>(views.spaceIcon(&parent));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->name(), QStringLiteral("proj"));
    EXPECT_EQ(icon->color(), w.space().accent());
    EXPECT_EQ(icon->icon(), w.space().icon);
    SpaceTheme changed = w.space();
    changed.color = SpaceColor::lemon;
    changed.name = QStringLiteral("Renamed");
    w.setSpace(changed);
    EXPECT_EQ(icon->color(), changed.accent());
    EXPECT_EQ(icon->name(), QStringLiteral("Renamed"));
}

TEST(RootLayout, TheWindowTitleFollowsTheSpaceName) {
    test::AnsweringWorkspace p;
    Workspace w(true, p.environment());
    QWidget top;
    new RootView(w, Defaults::standard(), {}, &top);
    EXPECT_EQ(top.windowTitle(), QStringLiteral("proj"));
    SpaceTheme renamed = w.space();
    renamed.name = QStringLiteral("Renamed");
    w.setSpace(renamed);
    EXPECT_EQ(top.windowTitle(), QStringLiteral("Renamed"));
}

TEST(RootLayout, TheTitleRowMakesAFreshPillEachTimeTheSidebarHides) {
    int made = 0;
    RootView::Views views;
    views.attentionPill = [&made](QWidget* parent) {
        ++made;
        return new QWidget(parent);
    };
    Window win(std::move(views));
    win.w.setSidebarVisible(true);
    EXPECT_EQ(win.root.titleRow()->attentionPill(), nullptr);
    win.w.setSidebarVisible(false);
    QPointer<QWidget> first = win.root.titleRow()->attentionPill();
    ASSERT_NE(first, nullptr);
    // Past the toggle and the name, at the row's right.
    TitleRow* row = win.root.titleRow();
    ASSERT_TRUE(test::waitFor([&] { return first->mapTo(row, QPoint()).x() > row->width() / 2; }, 10000));
    win.w.setSidebarVisible(true);
    EXPECT_TRUE(first.isNull());
    win.w.setSidebarVisible(false);
    EXPECT_NE(win.root.titleRow()->attentionPill(), nullptr);
    EXPECT_EQ(made, 2);
}

TEST(RootLayout, TheSidebarSlidesAndFadesUnderOneMotion) {
    ResizeProbe* probe = nullptr;
    RootView::Views views;
    views.detail.folderOverview = [&probe](QWidget* parent) { return probe = new ResizeProbe(parent); };
    Window win(std::move(views));
    win.w.setSidebarVisible(true);
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return probe->isVisible() && !Motion::isInFlight(); }, 10000));
    QWidget* column = win.root.sidebarColumn();
    QWidget* card = win.root.card();

    // Every step of the slide: the column between out and in, fading, the
    // card's edge following it, and a motion holding the views' grids.
    int unheld = 0, unfaded = 0;
    struct Filter : QObject {
        std::function<void()> step;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
                step();
            return false;
        }
    } filter;
    filter.step = [&] {
        const double shown = win.root.sidebarShown();
        if (shown <= 0 || shown >= 1)
            return;
        unheld += Motion::isInFlight() ? 0 : 1;
        unfaded += column->graphicsEffect() ? 0 : 1;
        EXPECT_EQ(card->x(), std::lround(244 * shown) + std::lround(10 - 8 * shown));
    };
    card->installEventFilter(&filter);

    probe->taken = 0;
    win.w.toggleSidebar();
    EXPECT_FALSE(win.w.isSidebarVisible());
    EXPECT_FALSE(win.root.sidebarEdge()->isVisible()); // no edge to drag while it leaves
    ASSERT_TRUE(test::waitFor([&] { return win.root.sidebarShown() == 0 && !Motion::isInFlight(); }, 10000));
    card->removeEventFilter(&filter);
    EXPECT_EQ(unheld, 0);
    EXPECT_EQ(unfaded, 0);
    EXPECT_FALSE(column->isVisible());
    EXPECT_EQ(column->graphicsEffect(), nullptr);
    EXPECT_EQ(card->x(), 10);
    EXPECT_EQ(probe->taken, 1); // the grid changes once, at the end

    // Under Reduce Motion it comes back at once.
    Appearance::shared().setPortalValues(std::nullopt, false);
    probe->taken = 0;
    win.w.toggleSidebar();
    EXPECT_EQ(win.root.sidebarShown(), 1);
    EXPECT_FALSE(Motion::isInFlight());
    EXPECT_EQ(card->x(), 244 + 2);
    EXPECT_TRUE(win.root.sidebarEdge()->isVisible());
    EXPECT_EQ(probe->taken, 1);
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(RootLayout, TheSeamEasesIntoItsHoverAndShowsADragAtOnce) {
    Window win;
    win.w.openFile(win.p.file("a.txt"));
    win.w.terminal().setVisible(true);
    PanelDivider* seam = win.root.detailView()->divider();
    ASSERT_TRUE(test::waitFor([&] { return seam->isVisible(); }, 10000));
    const QColor idle(0, 0, 0, 40), tint(0, 0, 255);

    QEnterEvent enter(QPointF(5, 3), QPointF(5, 3), QPointF(5, 3));
    QCoreApplication::sendEvent(seam, &enter);
    EXPECT_TRUE(seam->isActive());
    EXPECT_LT(seam->activity(), 1); // eases in ...
    ASSERT_TRUE(test::waitFor([&] { return std::abs(seam->activity() - 1.0) < 1e-9; }, 10000));
    EXPECT_DOUBLE_EQ(seam->lineThickness(), 2);
    EXPECT_EQ(seam->lineColour(idle, tint), QColor(0, 0, 255, 153));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(seam, &leave);
    ASSERT_TRUE(test::waitFor([&] { return std::abs(seam->activity()) < 1e-9; }, 10000)); // ... and out
    EXPECT_EQ(seam->lineColour(idle, tint), idle);

    // A drag shows at once, hovered or not.
    QTest::mousePress(seam, Qt::LeftButton, {}, QPoint(50, 3));
    QTest::mouseMove(seam, QPoint(50, 13));
    EXPECT_EQ(seam->activity(), 1);
    QTest::mouseRelease(seam, Qt::LeftButton, {}, QPoint(50, 13));

    // Under Reduce Motion the hover shows at once.
    Appearance::shared().setPortalValues(std::nullopt, false);
    QCoreApplication::sendEvent(seam, &leave);
    QCoreApplication::sendEvent(seam, &enter);
    EXPECT_EQ(seam->activity(), 1);
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(RootLayout, TheSeamFollowsThePointerOncePerFrameAndLandsOnRelease) {
    Window win;
    win.w.openFile(win.p.file("a.txt"));
    TerminalPanel& console = win.w.terminal();
    console.setVisible(true);
    PanelDivider* seam = win.root.detailView()->divider();
    ASSERT_TRUE(test::waitFor([&] { return seam->isVisible(); }, 10000));
    QSignalSpy changes(&console, &TerminalPanel::editorFractionChanged);
    const double start = console.editorFraction();
    const auto draggedBy = [&](double dy) { return *PanelDivider::dragFraction(start, dy, seam->totalLength()); };

    // The pointer's place, as the seam under it moves.
    const QPoint pressed = seam->mapToGlobal(QPoint(50, 3));
    const auto at = [&](int dy) { return seam->mapFromGlobal(pressed + QPoint(0, dy)); };

    // Five reports within one frame: the first shows at once, the latest
    // with the next frame, the ones between never.
    QTest::mousePress(seam, Qt::LeftButton, {}, at(0));
    for (int dy = 10; dy <= 50; dy += 10)
        QTest::mouseMove(seam, at(dy));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(console.editorFraction(), draggedBy(10));
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 2; }, 10000));
    EXPECT_DOUBLE_EQ(console.editorFraction(), draggedBy(50));

    // A release lands the latest position at once.
    QTest::mouseMove(seam, at(60));
    QTest::mouseMove(seam, at(80));
    QTest::mouseRelease(seam, Qt::LeftButton, {}, at(80));
    EXPECT_FALSE(seam->isDragging());
    EXPECT_DOUBLE_EQ(console.editorFraction(), draggedBy(80));
    // ... and nothing waits for a later frame to move it again.
    for (const QTimer* timer : seam->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(timer->isActive());
}

TEST(RootLayout, SidebarDragClampsAndWritesOnce) {
    Window win;
    win.w.setSidebarVisible(true);
    ASSERT_TRUE(win.settings.remove(QStringLiteral("sidebarWidth")).ok());
    SidebarEdge* edge = win.root.sidebarEdge();
    EXPECT_EQ(edge->geometry().left(), 244 - 4);
    ASSERT_TRUE(win.settings.flush().ok());
    const quint64 writesBefore = win.settings.writeCount();
    const QPoint at(4, 300);
    QTest::mousePress(edge, Qt::LeftButton, {}, at);
    for (int dx = 20; dx <= 400; dx += 20)
        QTest::mouseMove(edge, at + QPoint(dx, 0));
    EXPECT_TRUE(edge->isDragging());
    EXPECT_EQ(win.root.sidebarColumn()->width(), 420);
    QTest::mouseRelease(edge, Qt::LeftButton, {}, at + QPoint(400, 0));
    EXPECT_FALSE(edge->isDragging());
    EXPECT_DOUBLE_EQ(win.settings.value(QStringLiteral("sidebarWidth")).toDouble(), 420);
    ASSERT_TRUE(win.settings.flush().ok());
    EXPECT_EQ(win.settings.writeCount(), writesBefore + 1); // the whole drag is one write
    ASSERT_TRUE(win.settings.remove(QStringLiteral("sidebarWidth")).ok());
}

TEST(RootLayout, EditorResizesOnceWhereTheConsoleCoversIt) {
    Window win;
    TerminalPanel& console = win.w.terminal();
    console.setVisible(false);
    win.w.openFile(win.p.file("a.txt"));
    DetailView* detail = win.root.detailView();
    ASSERT_TRUE(test::waitFor([&] { return detail->editorLayout() == Layout::full; }, 5000));
    const int full = detail->editorLayer()->height();

    QSignalSpy resized(detail, &DetailView::editorResized);
    console.setVisible(true);
    // The editor keeps its full height while the console slides over it ...
    EXPECT_EQ(detail->editorLayer()->height(), full);
    // ... and shrinks once, after the layout settles.
    ASSERT_TRUE(test::waitFor([&] { return detail->editorLayout() == Layout::shared; }, 5000));
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(detail->editorLayer()->height(),
              int(std::lround(DetailView::editorHeight(console.editorFraction(), detail->height()))));
    EXPECT_TRUE(detail->divider()->isVisible());

    // Hiding gives the editor its full height at once.
    resized.clear();
    console.setVisible(false);
    EXPECT_EQ(detail->editorLayout(), Layout::full);
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(detail->editorLayer()->height(), full);
}

namespace {

// A workspace whose console makes quiet panes and chats, each chat's view
// a line edit standing for its composer, which takes the focus its pane is
// asked for; and the window's views, made on demand.
struct ConsoleWindow {
    test::AnsweringWorkspace p;
    std::unique_ptr<Workspace> w;
    QPointer<QLineEdit> composer;
    std::optional<RootView> root;

    ConsoleWindow() {
        Workspace::Environment env = p.environment();
        env.consoleServices = [] {
            ConsoleServices s;
            s.reduceMotion = [] { return true; };
            s.makeTerminal = [](PaneKind kind, const QString& directory, const QString&, const PaneSnapshot*) {
                return std::make_shared<test::QuietTerminal>(kind, directory);
            };
            s.makeChat = [](const QString& folder, const std::optional<ClaudeSessionID>& session) {
                return std::make_shared<test::QuietChat>(folder, session);
            };
            return s;
        };
        w = std::make_unique<Workspace>(true, env);
        ChatPaneContent::setMaker([this](PaneChat& chat, QWidget* parent) -> QWidget* {
            auto* field = new QLineEdit(parent);
            followFocusIntent(field, chat.focusIntent());
            composer = field;
            return field;
        });
    }
    ~ConsoleWindow() {
        root.reset();
        ChatPaneContent::setMaker({});
    }

    // Shows the window and waits until it is active.
    bool show() {
        RootView::Views views;
        views.detail.editorArea = [this](QWidget* parent) {
            return new EditorArea(w->openTabs(), w->projectTree(), Opener::standard(), parent);
        };
        views.detail.folderOverview = [this](QWidget* parent) { return liveFolderOverview(*w, parent); };
        views.detail.console = [this](QWidget* parent) { return new TerminalPanelView(w->terminal(), parent); };
        root.emplace(*w, Defaults::standard(), std::move(views));
        root->resize(1180, 780);
        root->show();
        root->activateWindow();
        return test::waitActive(&*root);
    }

    static const char* focusName() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none";
    }
};

} // namespace

// Keys typed after closing the last editor tab go to the chat pane the
// console shows over the area, never to the empty area's buttons under it.
TEST(RootLayout, ClosingTheLastTabWithTheKeysGivesThemToTheChatPane) {
    ConsoleWindow c;
    ASSERT_TRUE(c.show());
    Workspace& w = *c.w;

    w.openFile(c.p.file("a.txt"));
    w.terminal().addPane(PaneKind::chat);
    ASSERT_TRUE(test::waitFor([&] { return c.composer && c.composer->isVisible(); }, 10000));
    QWidget* editorLayer = c.root->detailView()->editorLayer();
    // The keys in the editor's text.
    ASSERT_TRUE(test::waitFor([&] {
        auto* text = editorLayer->findChild<KestroTextView*>();
        if (text)
            text->setFocus(Qt::MouseFocusReason);
        return text && editorLayer->isAncestorOf(QApplication::focusWidget());
    }, 10000));

    w.openTabs().close(*w.openTabs().activeTab());
    ASSERT_FALSE(w.openTabs().activeTabID());
    EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == c.composer; }, 10000))
        << ConsoleWindow::focusName();
    QTest::keyClicks(QApplication::focusWidget(), "go");
    EXPECT_EQ(c.composer->text(), "go");
}

// A window that opens with the console over the whole area (a project
// restored so) gives the keys to the console's pane, never to the buttons
// of the folder's page under it: typing there would press them.
TEST(RootLayout, AWindowOpeningOnTheConsoleGivesItTheKeys) {
    ConsoleWindow c;
    c.w->terminal().addPane(PaneKind::chat);
    ASSERT_TRUE(c.w->terminal().isVisible());
    ASSERT_FALSE(c.w->openTabs().activeTabID());
    // As a restore leaves it: shown, with no pane asking for the keys.
    c.w->terminal().activeGroup()->panes().first()->chat()->focusIntent().clear();

    ASSERT_TRUE(c.show());
    EXPECT_TRUE(test::waitFor([&] { return c.composer && QApplication::focusWidget() == c.composer; }, 10000))
        << ConsoleWindow::focusName();
}

// A window that opens on the folder's page gives the keys to no button:
// typing there would press the first one (the space settings, whose name
// field then took the rest of the line), and Tab still reaches them.
TEST(RootLayout, AWindowOpeningOnTheFolderPageGivesItsButtonsNoKeys) {
    ConsoleWindow c;
    ASSERT_FALSE(c.w->terminal().isVisible());
    ASSERT_TRUE(c.show());
    QWidget* page = c.root->detailView()->editorLayer();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() != nullptr; }, 10000));
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << ConsoleWindow::focusName();
    EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr) << ConsoleWindow::focusName();
    const std::optional<QString> name = c.w->space().name;
    QTest::keyClicks(QApplication::focusWidget(), " rename");
    EXPECT_EQ(c.w->space().name, name);
    EXPECT_FALSE(c.w->openTabs().activeTabID());
    EXPECT_FALSE(c.w->terminal().isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr) << ConsoleWindow::focusName();
}

// The editor layer makes a page when it first shows it, once: a window
// opening on a file builds no placeholder pages, one opening on the folder
// no editor.
TEST(RootLayout, TheEditorLayerMakesEachPageWhenItFirstShowsIt) {
    int areas = 0, overviews = 0, welcomes = 0;
    RootView::Views views;
    views.detail.editorArea = [&areas](QWidget* parent) { return ++areas, new QWidget(parent); };
    views.detail.folderOverview = [&overviews](QWidget* parent) { return ++overviews, new QWidget(parent); };
    views.detail.welcome = [&welcomes](QWidget* parent) { return ++welcomes, new QWidget(parent); };
    Window win(std::move(views));
    EXPECT_EQ(std::tuple(areas, overviews, welcomes), std::tuple(0, 1, 0));

    win.w.openFile(win.p.file("a.txt"));
    EXPECT_EQ(std::tuple(areas, overviews, welcomes), std::tuple(1, 1, 0));
    win.w.openTabs().close(*win.w.openTabs().activeTab());
    win.w.openFile(win.p.file("a.txt"));
    EXPECT_EQ(std::tuple(areas, overviews, welcomes), std::tuple(1, 1, 0));
}

TEST(RootLayout, DoubleClickSplitsTheSeamEvenly) {
    Window win;
    TerminalPanel& console = win.w.terminal();
    win.w.openFile(win.p.file("a.txt"));
    console.setVisible(true);
    console.setEditorFraction(0.8);
    PanelDivider* seam = win.root.detailView()->divider();
    ASSERT_TRUE(test::waitFor([&] { return seam->isVisible(); }, 5000));
    QTest::mouseDClick(seam, Qt::LeftButton, {}, QPoint(50, 3));
    ASSERT_TRUE(test::waitFor([&] { return std::abs(console.editorFraction() - 0.5) < 1e-9; }, 5000));
}

TEST(RootLayout, TheConsoleSlidesInAndGrowsUnderAMotion) {
    Window win;
    TerminalPanel& console = win.w.terminal();
    win.w.openFile(win.p.file("a.txt"));
    DetailView* detail = win.root.detailView();
    QWidget* layer = detail->consoleLayer();
    ASSERT_TRUE(test::waitFor([&] { return !Motion::isInFlight(); }, 10000));
    const int h = detail->height();
    const int editorH = int(std::lround(DetailView::editorHeight(console.editorFraction(), h)));

    // It slides up from below the card's edge, a motion open until it is in.
    console.setVisible(true);
    EXPECT_TRUE(Motion::isInFlight());
    EXPECT_GT(layer->y(), editorH);
    ASSERT_TRUE(test::waitFor([&] { return !Motion::isInFlight(); }, 10000));
    EXPECT_EQ(layer->geometry(), QRect(0, editorH, detail->width(), h - editorH));

    // Full height, the same way.
    console.toggleMaximized();
    EXPECT_TRUE(Motion::isInFlight());
    ASSERT_TRUE(test::waitFor([&] { return !Motion::isInFlight(); }, 10000));
    EXPECT_EQ(layer->geometry(), QRect(0, 0, detail->width(), h));

    // Under Reduce Motion it goes at once.
    Appearance::shared().setPortalValues(std::nullopt, false);
    console.setVisible(false);
    EXPECT_FALSE(Motion::isInFlight());
    EXPECT_EQ(layer->y(), h);
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// The card's faint rim follows the card's size: after a resize it lies on
// the new edge and nothing is left of it at the old one.
TEST(DetailLayout, TheCardRimFollowsItsSize) {
    QWidget window;
    WindowAppearance::setWindowAppearance(&window, true);
    auto* card = new SpaceCard(new QWidget, &window);
    window.resize(400, 300);
    card->setGeometry(0, 0, 200, 100);
    window.show();
    const auto rimShows = [&](int x, int y) {
        const QImage picture = card->grab().toImage();
        return qRed(picture.pixel(x, y)) > qRed(picture.pixel(x, card->height() / 2));
    };
    EXPECT_TRUE(rimShows(100, 99));
    card->resize(300, 150);
    EXPECT_TRUE(rimShows(150, 149));
    EXPECT_FALSE(rimShows(100, 99));
}
