#include "browser/BrowserTab.h"
#include "browser/PageServer.h"
#include "browser/WebTab.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace kestro;

// A page that renames itself thousands of times as fast as it can: the tab
// shows a few of the names as they go, and the page's last one in the end.
TEST(UnrulyPage, AFloodOfTitlesReachesTheTabSpacedOut) {
    test::PageServer server;
    server.pages["/flood"] = "<title>Start</title><script>"
                             "let n = 0;"
                             "const id = setInterval(() => {"
                             "  for (let k = 0; k < 1000; ++k) document.title = 'T' + (n++);"
                             "  if (n >= 5000) { clearInterval(id); document.title = 'Last'; }"
                             "}, 0);</script>";
    WebTab tab;
    QSignalSpy titles(&tab, &BrowserTab::titleChanged);
    QElapsedTimer clock;
    clock.start();
    tab.load(server.url("/flood"));
    ASSERT_TRUE(test::waitFor([&] { return tab.title() == "Last"; }, 60000)) << tab.title().toStdString();
    // At most one name a quarter of a second, and the first at once; the
    // whole flood's time counts however slowly the machine ran it.
    const qint64 spacings = clock.elapsed() / 250;
    EXPECT_LE(titles.size(), spacings + 3) << "of 5001 names in " << clock.elapsed() << " ms";
    EXPECT_GE(titles.size(), 2);
}

// A page whose script never yields shows its last picture for ever: the tab
// says that it isn't responding, and reloading ends the script's renderer
// and loads the page afresh.
TEST(UnrulyPage, APageHeldByAScriptReadsAsNotRespondingUntilReloaded) {
    test::PageServer server;
    server.pages["/hang"] = "<title>Hang</title><script>"
                            "if (!sessionStorage.held) {"
                            "  sessionStorage.held = 1;"
                            "  setTimeout(() => { while (true) {} }, 200);"
                            "}</script>";
    WebTab tab;
    tab.load(server.url("/hang"));
    ASSERT_TRUE(test::waitFor([&] { return !tab.errorMessage().isEmpty(); }, 60000));
    EXPECT_TRUE(tab.errorMessage().contains("isn\u2019t responding")) << tab.errorMessage().toStdString();
    EXPECT_TRUE(tab.isUnresponsive());
    EXPECT_FALSE(tab.rendererEnded());

    tab.triggerAction(BrowserTab::Action::reload);
    // The page comes back without the script (it holds the renderer only
    // once a session), and answers again.
    ASSERT_TRUE(test::waitFor([&] { return tab.errorMessage().isEmpty() && !tab.isLoading(); }, 60000))
        << tab.errorMessage().toStdString();
    QVariant answer;
    tab.webView()->runJavaScript("1 + 1", [&](const QVariant& v) { answer = v; });
    EXPECT_TRUE(test::waitFor([&] { return answer.toInt() == 2; }, 30000));
    EXPECT_FALSE(tab.isUnresponsive());
}
