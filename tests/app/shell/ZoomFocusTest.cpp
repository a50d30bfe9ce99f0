/*
 * Checks which zoom area a workspace's focus maps to, and that zooming the browser area reaches
 * the page while zooming the editor area does not. One workspace is taken through a series of
 * states, so each expectation rests on the tabs, console visibility and focus set before it.
 */
#include "app/AnsweringWorkspace.h"
#include "app/shell/LiveServices.h"
#include "app/shell/ZoomFocus.h"
#include "browser/BrowserTab.h"
#include "console/TerminalPanel.h"

#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace kestro;

TEST(ZoomFocus, ZoomAppliesToTheFocusedArea) {
    test::AnsweringWorkspace p;
    Workspace::Environment env = p.environment();
    env.followBrowserZoom = [](BrowserTab& tab) { followBrowserZoom(tab); };
    Workspace w(true, env);
    using A = Zoom::Area;
    w.terminal().setVisible(false);
    EXPECT_EQ(ZoomFocus::area(w), A::files); // no tab, console hidden
    w.terminal().setVisible(true);
    EXPECT_EQ(ZoomFocus::area(w), A::terminal); // no tab, console shown
    w.openFile(p.file("a.txt"));
    EXPECT_EQ(ZoomFocus::area(w), A::editor);
    // Document focus alone does not decide the area: with a text tab it means the editor, with the
    // browser tab opened next it means the browser.
    p.area = FocusArea::Area::document;
    EXPECT_EQ(ZoomFocus::area(w), A::editor);
    BrowserTab* browser = w.openTabs().openBrowserTab(QUrl("http://127.0.0.1:9/"));
    EXPECT_EQ(ZoomFocus::area(w), A::browser);
    p.area = FocusArea::Area::sidebar;
    EXPECT_EQ(ZoomFocus::area(w), A::files);
    p.area = FocusArea::Area::console;
    EXPECT_EQ(ZoomFocus::area(w), A::terminal);

    // Only a change of the browser area reaches the page.
    Zoom::shared().zoomIn(A::editor);
    EXPECT_DOUBLE_EQ(browser->webView()->zoomFactor(), 1.0);
    Zoom::shared().zoomIn(A::browser);
    EXPECT_DOUBLE_EQ(browser->webView()->zoomFactor(), 1.1);
    // Zoom::shared() outlives this test, so both levels are put back for tests that run later in
    // the same process.
    Zoom::shared().reset(A::browser);
    Zoom::shared().reset(A::editor);
}
