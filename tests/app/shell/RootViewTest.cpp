#include "app/AnsweringWorkspace.h"
#include "app/shell/ChromeScheme.h"
#include "app/shell/DetailView.h"
#include "app/shell/PanelDivider.h"
#include "app/shell/RootView.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/TitleRow.h"
#include "console/TerminalPanel.h"
#include "platform/Defaults.h"
#include "spaces/SpaceAppearance.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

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
    EXPECT_EQ(RootView::preferredAppearance(false, SpaceAppearance::dark), std::nullopt);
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

struct Window {
    test::AnsweringWorkspace p;
    Workspace w{true, p.environment()};
    Defaults& settings = Defaults::standard();
    RootView root{w, settings, {}};

    Window() {
        root.resize(1180, 780);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
};

} // namespace

TEST(RootLayout, PlacesTheColumnTitleRowAndCard) {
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
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show Sidebar (Ctrl+S)"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show sidebar"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(win.w.isSidebarVisible());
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
    QTRY_COMPARE_WITH_TIMEOUT(detail->editorLayout(), Layout::full, 5000);
    const int full = detail->editorLayer()->height();

    QSignalSpy resized(detail, &DetailView::editorResized);
    console.setVisible(true);
    // The editor keeps its full height while the console slides over it ...
    EXPECT_EQ(detail->editorLayer()->height(), full);
    // ... and shrinks once, after the layout settles.
    QTRY_COMPARE_WITH_TIMEOUT(detail->editorLayout(), Layout::shared, 5000);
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

TEST(RootLayout, DoubleClickSplitsTheSeamEvenly) {
    Window win;
    TerminalPanel& console = win.w.terminal();
    win.w.openFile(win.p.file("a.txt"));
    console.setVisible(true);
    console.setEditorFraction(0.8);
    PanelDivider* seam = win.root.detailView()->divider();
    QTRY_VERIFY_WITH_TIMEOUT(seam->isVisible(), 5000);
    QTest::mouseDClick(seam, Qt::LeftButton, {}, QPoint(50, 3));
    QTRY_COMPARE_WITH_TIMEOUT(console.editorFraction(), 0.5, 5000);
}
