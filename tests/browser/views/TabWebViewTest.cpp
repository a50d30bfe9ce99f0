#include "browser/BrowserControllerFixture.h"

#include "app/shell/EditorPanes.h"
#include "browser/views/BrowserScreen.h"
#include "browser/views/BrowserToolbar.h"
#include "browser/views/TabWebView.h"
#include "browser/views/ViewPageCapture.h"

#include <QAccessible>
#include <QPointer>
#include <QWebEngineView>

namespace {

// Walks the accessible tree under the interface as a screen reader does and
// checks that every interface it reaches is sound: valid, with a role and a
// name that can be read, and knowing its own place among its parent's
// children. Gives the number of interfaces seen. The interfaces the web
// engine hands out for a page come from classes built without run-time type
// information, which the sanitizer's dynamic type check cannot read: it would
// report each call on them, live as they are, so it is off here.
__attribute__((no_sanitize("vptr"))) int walk(QAccessibleInterface* node, int depth = 0) {
    if (!node || depth > 40)
        return 0;
    EXPECT_TRUE(node->isValid());
    if (!node->isValid())
        return 0;
    (void)node->role();
    (void)node->text(QAccessible::Name);
    (void)node->rect();
    int seen = 1;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child)
            continue;
        EXPECT_EQ(node->indexOfChild(child), i) << "a child knows its place";
        seen += walk(child, depth + 1);
    }
    return seen;
}

} // namespace

TEST(TabWebView, ScreensBorrowTheTabsOneViewAndParkItWhenTheyGo) {
    Fixture f;
    BrowserTab* tab = f.openLoaded("/a");
    QWidget window;
    window.resize(700, 500);
    window.show();

    auto* first = new BrowserScreen(*tab, &window);
    first->resize(700, 500);
    first->show();
    const QPointer<QWebEngineView> view = first->webView();
    EXPECT_EQ(QWebEngineView::forPage(tab->webView()), view.data());
    EXPECT_FALSE(TabWebView::isParked(view));
    ASSERT_TRUE(test::waitFor([&] { return view->width() == 700; }, 10000));

    delete first;
    ASSERT_TRUE(view) << "the view outlives the screen";
    EXPECT_TRUE(TabWebView::isParked(view));
    EXPECT_EQ(view->page(), tab->webView());

    BrowserScreen second(*tab, &window);
    EXPECT_EQ(second.webView(), view.data()) << "the next screen shows the same view";
    EXPECT_FALSE(TabWebView::isParked(view));
}

TEST(TabWebView, AParkedViewIsDrawnAtItsLastSizeAndStaysParked) {
    Fixture f;
    f.controller.setCapture(std::make_shared<ViewPageCapture>());
    f.pages.pages["/blue"] = "<title>Blue</title><body style='margin:0;background:#08f'>";
    BrowserTab* tab = f.openLoaded("/blue");
    QWidget window;
    auto* screen = new BrowserScreen(*tab, &window);
    // The page gets what the toolbar leaves.
    const QSize size(640, 360 + screen->toolbar()->height());
    window.resize(size);
    screen->resize(size);
    window.show();
    const QPointer<QWebEngineView> view = screen->webView();
    ASSERT_TRUE(test::waitFor([&] { return view->size() == QSize(640, 360); }, 10000));
    delete screen;
    ASSERT_TRUE(TabWebView::isParked(view));

    const QString shortID = f.shortID(tab);
    QImage picture;
    // On a busy machine the first picture may come out before the page drew.
    EXPECT_TRUE(test::waitFor(
        [&] {
            const ToolOutput output = f.run("screenshot", "{\"tab\":\"" + shortID.toUtf8() + "\"}");
            if (output.isError || output.content.size() != 2)
                return false;
            picture = QImage::fromData(
                QByteArray::fromBase64(output.content[0].toObject().value("data").toString().toLatin1()), "PNG");
            return picture.size() == QSize(640, 360) && picture.pixelColor(320, 180) == QColor(0x00, 0x88, 0xff);
        },
        30000));
    EXPECT_EQ(picture.size(), QSize(640, 360));
    EXPECT_TRUE(TabWebView::isParked(view)) << "the picture leaves the view parked";
    EXPECT_EQ(QWebEngineView::forPage(tab->webView()), view.data());
}

TEST(TabWebView, ClosingShownTabsKeepsTheAccessibleTreeSound) {
    Fixture f;
    QList<QPointer<QWebEngineView>> views;
    QList<WorkspaceTab> tabs;
    for (const char* path : {"/a", "/b", "/c", "/a", "/b", "/c"})
        f.openLoaded(path);
    QWidget window;
    auto* panes = new EditorPanes(f.workspace.openTabs(), [](const QString&) {}, &window);
    panes->resize(800, 500);
    window.resize(800, 500);
    window.show();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr);

    // Each tab is shown (its view made and borrowed), the tree read, and
    // the tab closed while it shows, with the split beside it for some.
    for (const WorkspaceTab& tab : f.workspace.openTabs().tabs()) {
        f.workspace.openTabs().activate(tab);
        views << QWebEngineView::forPage(tab.browser()->webView());
        EXPECT_GT(walk(root), 1);
    }
    while (!f.workspace.openTabs().tabs().isEmpty()) {
        const WorkspaceTab tab = f.workspace.openTabs().tabs().first();
        f.workspace.openTabs().activate(tab);
        if (f.workspace.openTabs().tabs().size() > 2 && f.workspace.openTabs().tabs().size() % 2 == 0)
            f.workspace.openTabs().openInSplit(f.workspace.openTabs().tabs().last());
        walk(root);
        QCoreApplication::processEvents();
        f.workspace.openTabs().close(tab);
        walk(root);
        QCoreApplication::processEvents();
        walk(root);
    }
    EXPECT_TRUE(test::waitFor(
        [&] { return std::all_of(views.begin(), views.end(), [](const auto& v) { return v.isNull(); }); }, 10000))
        << "each view goes with its tab";
    walk(root);
}

TEST(TabWebView, ReleasingBrowserTabsAtQuitEndsTheirPagesAndViews) {
    Fixture f;
    BrowserTab* tab = f.openLoaded("/a");
    const QPointer<QWebEnginePage> page = tab->webView();
    QWidget window;
    auto* panes = new EditorPanes(f.workspace.openTabs(), [](const QString&) {}, &window);
    panes->resize(600, 400);
    window.show();
    const QPointer<QWebEngineView> view = QWebEngineView::forPage(page);
    ASSERT_TRUE(view);

    f.workspace.openTabs().releaseBrowserTabs();
    EXPECT_TRUE(f.workspace.openTabs().tabs().isEmpty());
    EXPECT_TRUE(page.isNull()) << "the page goes at once, before the profile could";
    EXPECT_TRUE(view.isNull());
}
