#include "browser/BrowserTab.h"
#include "browser/PageServer.h"
#include "browser/WebTab.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <functional>
#include <QSignalSpy>
#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace kestro;

// A page that renames itself, or moves within itself, thousands of times as
// fast as it can: the tab shows a few of the names or addresses as they go,
// and the page's last one in the end.
TEST(UnrulyPage, AFloodOfTitlesOrAddressesReachesTheTabSpacedOut) {
    struct Case {
        const char* name;
        const char* change; // JavaScript that makes change number n
        const char* last;
        int count; // the engine itself lets a page change its address only so often
        void (BrowserTab::*signal)();
        std::function<QString(const BrowserTab&)> shown;
    };
    const Case cases[] = {
        {"titles", "document.title = 'T' + n", "document.title = 'Last'", 5000, &BrowserTab::titleChanged,
         [](const BrowserTab& tab) { return tab.title(); }},
        {"addresses", "history.replaceState(null, '', '#' + n)", "history.replaceState(null, '', '#Last')", 150,
         &BrowserTab::urlChanged, [](const BrowserTab& tab) { return tab.url().fragment(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PageServer server;
        const QByteArray count = QByteArray::number(c.count);
        server.pages["/flood"] = QByteArray("<title>Start</title><script>let n = 0;"
                                            "const id = setInterval(() => {"
                                            "  for (let k = 0; k < 1000 && n < ")
                                 + count + "; ++k, ++n) " + c.change + ";  if (n >= " + count
                                 + ") { clearInterval(id); " + c.last + "; }}, 0);</script>";
        WebTab tab;
        QSignalSpy changes(&tab, c.signal);
        QElapsedTimer clock;
        clock.start();
        tab.load(server.url("/flood"));
        ASSERT_TRUE(test::waitFor([&] { return c.shown(tab) == "Last"; }, 60000)) << c.shown(tab).toStdString();
        // At most one a quarter of a second, and the first at once; the
        // whole flood's time counts however slowly the machine ran it.
        EXPECT_LE(changes.size(), clock.elapsed() / 250 + 4) << "of " << c.count + 1 << " in " << clock.elapsed() << " ms";
        if (c.signal == &BrowserTab::urlChanged) {
            EXPECT_EQ(tab.addressText(), BrowserTab::addressOf(tab.url()));
        }
    }
}

// A page whose script never yields shows its last picture for ever: the tab
// says that it isn't responding, and reloading ends the script's renderer
// and loads the page afresh, from the toolbar or from the menus (which run
// the page's own action).
TEST(UnrulyPage, APageHeldByAScriptReadsAsNotRespondingUntilReloaded) {
    const struct {
        const char* name;
        void (BrowserTab::*reload)(BrowserTab::Action);
    } cases[] = {{"toolbar", &BrowserTab::triggerAction}, {"menu", &BrowserTab::triggerPageAction}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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

        (tab.*c.reload)(BrowserTab::Action::reload);
        // The page comes back without the script (it holds the renderer only
        // once a session), and answers again.
        ASSERT_TRUE(test::waitFor([&] { return tab.errorMessage().isEmpty() && !tab.isLoading(); }, 60000))
            << tab.errorMessage().toStdString();
        QVariant answer;
        tab.webView()->runJavaScript("1 + 1", [&](const QVariant& v) { answer = v; });
        EXPECT_TRUE(test::waitFor([&] { return answer.toInt() == 2; }, 30000));
        EXPECT_FALSE(tab.isUnresponsive());
    }
}

// A page whose script always holds its renderer takes no navigation of its
// own: the tab leaves it all the same, for another address or back.
TEST(UnrulyPage, APageHeldByAScriptIsLeft) {
    test::PageServer server;
    server.pages["/a"] = "<title>Page A</title>";
    server.pages["/b"] = "<title>Page B</title>";
    server.pages["/hang"] = "<title>Hang</title><script>setTimeout(() => { while (true) {} }, 200);</script>";
    const struct {
        const char* name;
        std::function<void(WebTab&)> leave;
        const char* title;
    } cases[] = {
        {"address", [&](WebTab& tab) { tab.load(server.url("/b")); }, "Page B"},
        {"back", [](WebTab& tab) { tab.goToHistoryEntry(-1); }, "Page A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebTab tab;
        tab.load(server.url("/a"));
        ASSERT_TRUE(test::waitFor([&] { return tab.title() == "Page A" && !tab.isLoading(); }, 30000));
        tab.load(server.url("/hang"));
        ASSERT_TRUE(test::waitFor([&] { return tab.isUnresponsive(); }, 60000));

        c.leave(tab);
        EXPECT_TRUE(test::waitFor(
            [&] { return tab.title() == c.title && !tab.isLoading() && tab.errorMessage().isEmpty(); }, 60000))
            << tab.title().toStdString() << " " << tab.errorMessage().toStdString();
        EXPECT_FALSE(tab.isUnresponsive());
    }
}

// Pages of one site share a renderer: one held by a script in one tab would
// take another tab's load of the site and never show it. The held renderer
// is ended (its tab says so and can load its page again), and the other
// tab's page shows.
TEST(UnrulyPage, APageHeldByAScriptLeavesItsSiteToOtherTabs) {
    // The other tab asks for the site's page after the script is known to
    // hold the renderer, or while it holds it unnoticed yet.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known" : "unnoticed");
        test::PageServer server;
        server.pages["/hang"] = "<title>Hang</title><script>"
                                "onload = () => setTimeout(() => { while (true) {} }, 0);</script>";
        server.pages["/other"] = "<title>Other</title>";
        WebTab held;
        held.load(server.url("/hang"));
        ASSERT_TRUE(test::waitFor([&] { return held.title() == "Hang" && !held.isLoading(); }, 30000));
        if (known) {
            ASSERT_TRUE(test::waitFor([&] { return held.isUnresponsive(); }, 60000));
        }

        WebTab other;
        other.load(server.url("/other"));
        // Well within the minute after which a load that gets nothing ends.
        EXPECT_TRUE(test::waitFor([&] { return other.title() == "Other" && !other.isLoading(); }, 45000))
            << other.title().toStdString() << " " << other.errorMessage().toStdString();
        EXPECT_EQ(other.errorMessage(), "");
        ASSERT_TRUE(test::waitFor([&] { return held.rendererEnded() && !held.isLoading(); }, 30000));
        EXPECT_EQ(held.errorMessage(), "The process that showed this page ended.");
        EXPECT_FALSE(held.isUnresponsive());
    }
}

// A page that asks leave to show notifications gets a refusal at once: it is
// neither granted nor left waiting for ever. (The location is asked for
// the same way in the application; where the tests run, the engine never
// asks the tab for it.)
TEST(UnrulyPage, APageAskingForAFeatureIsRefused) {
    test::PageServer server;
    server.pages["/ask"] = "<title>Asking</title><script>"
                           "Notification.requestPermission().then(v => document.title = 'Answer ' + v);"
                           "</script>";
    WebTab tab;
    tab.load(server.url("/ask"));
    ASSERT_TRUE(test::waitFor([&] { return tab.title().startsWith("Answer"); }, 30000)) << tab.title().toStdString();
    EXPECT_EQ(tab.title(), "Answer denied");
}

// The engine's own pages include some that end its process (or stall it)
// on purpose; this process is the engine's, so the whole application went
// with them. A tab opens none of them, whoever asks: the tab says why.
TEST(UnrulyPage, TheEnginesOwnPagesAreNotOpened) {
    for (const char* address : {"chrome://gpucrash", "CHROME://inducebrowsercrashforrealz/", "chrome://gpuhang",
                                "view-source:chrome://gpucrash", "devtools://devtools/bundled/inspector.html"}) {
        SCOPED_TRACE(address);
        WebTab tab{QUrl(address)};
        EXPECT_FALSE(tab.isLoading());
        EXPECT_EQ(tab.addressText(), BrowserTab::addressOf(QUrl(address)));
        EXPECT_TRUE(tab.errorMessage().contains("engine\u2019s own pages")) << tab.errorMessage().toStdString();
    }
}

// A download's name is the server's choice: in the tab's notice its control
// characters, and the marks that would turn the writing direction of the
// notice's own words around, are written out.
TEST(UnrulyPage, ADownloadsNameShowsWhatHidesInIt) {
    test::PageServer server;
    server.pages["/a%07b%1B%E2%80%AEtxt.exe"] = "MZ";
    server.attach("/a%07b%1B%E2%80%AEtxt.exe");
    WebTab tab;
    tab.load(server.url("/a%07b%1B%E2%80%AEtxt.exe"));
    ASSERT_TRUE(test::waitFor([&] { return !tab.isLoading() && !tab.errorMessage().isEmpty(); }, 30000));
    EXPECT_TRUE(tab.errorMessage().startsWith("\u201ca<U+0007>b<U+001B><U+202E>txt.exe\u201d is a download"))
        << tab.errorMessage().toStdString();
}

// A page that asks for a login (an HTTP 401 with a basic challenge) gets
// none: the browser takes no passwords, so the server is asked once, with
// no credentials, its own page for the refusal shows, and the tab says why.
TEST(UnrulyPage, APageAskingForALoginShowsTheServersRefusal) {
    test::PageServer server;
    server.pages["/private"] = "<title>Members only</title><p>Sign in first.";
    server.guard("/private");
    WebTab tab;
    tab.load(server.url("/private"));
    ASSERT_TRUE(test::waitFor([&] { return !tab.isLoading() && server.requested.contains("/private"); }, 30000));
    EXPECT_EQ(tab.errorMessage(), "");
    EXPECT_EQ(tab.title(), "Members only");
    EXPECT_EQ(server.requested.count("/private"), 1);
    EXPECT_EQ(server.authorizations.value(server.requested.indexOf("/private")), "");
    EXPECT_TRUE(tab.pageNotice().contains("user name and password")) << tab.pageNotice().toStdString();
}
