#include "browser/BrowserControllerFixture.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QWebEngineView>

#include <gtest/gtest.h>

TEST(BrowserController, OpenAndNavigateLeaveTheKeyboardWhereItWas) {
    Fixture f;
    // A window like the project's: a terminal view with the focus beside a
    // web view that shows the active browser tab, as the editor area does.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* terminal = new QPlainTextEdit(&window);
    auto* web = new QWebEngineView(&window);
    layout->addWidget(terminal);
    layout->addWidget(web);
    QObject::connect(&f.workspace.openTabs(), &OpenTabs::activeTabIDChanged, web, [&] {
        const auto active = f.workspace.openTabs().activeTab();
        if (active && active->isBrowser())
            web->setPage(active->browser()->webView());
    });
    window.resize(800, 400);
    window.show();
    window.activateWindow();
    terminal->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return terminal->hasFocus(); }, 10000));

    for (const char* path : {"/a", "/b"}) {
        const QString opened = f.call("open", "{\"url\":\"" + f.pages.url(path).toString().toUtf8() + "\"}");
        EXPECT_TRUE(opened.startsWith("Opened tab ")) << opened.toStdString();
        EXPECT_EQ(web->page(), f.workspace.visibleBrowser()->webView());
        EXPECT_TRUE(terminal->hasFocus()) << path;
        // Loading again in the tab that the web view shows.
        f.call("open", "{\"url\":\"" + f.pages.url("/c").toString().toUtf8() + "\",\"newTab\":false}");
        f.call("navigate", "{\"back\":true}");
        EXPECT_TRUE(terminal->hasFocus()) << path;
    }
    web->setPage(nullptr);
}
