#include "browser/BrowserControllerFixture.h"

#include "browser/views/ShownScreen.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QPointer>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Presses A in the page until the page has taken a key: the engine hands
// keys on once it has seen its view get the focus.
bool pressA(QWebEngineView* view, const std::function<bool()>& taken) {
    return test::waitFor(
        [&] {
            view->focusProxy()->setFocus();
            QTest::keyClick(view->focusProxy(), Qt::Key_A);
            return test::waitFor(taken, 3000);
        },
        60000);
}

} // namespace

// A window a page opens as the user acts is the tab's next page, or
// nothing: no page is left behind unseen, running what the opener wrote
// into it for as long as the tab lives.
TEST(PageWindows, AWindowOpenedOnAKeyLoadsInTheTabOrIsNone) {
    struct Case {
        const char* name;
        const char* open; // JavaScript run on the user's key
        const char* title; // the tab's title after it
    };
    const Case cases[] = {
        {"blank",
         "const w = window.open('');"
         "if (w) w.document.write('<script>setInterval(() => fetch(\"/alive\"), 50)<\\/script>');"
         "document.title = 'Opened'",
         "Opened"},
        {"address", "window.open('/b')", "Page B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.pages.pages["/opener"] = QByteArray("<title>Opener</title><input id=field autofocus><script>"
                                              "addEventListener('keydown', () => { ")
                                   + c.open + "; });</script>";
        BrowserTab* tab = f.openLoaded("/opener");
        test::Shown shown(*tab);
        ASSERT_TRUE(test::waitActive(&shown.window));
        ASSERT_TRUE(pressA(shown.screen->webView(), [&] { return tab->title() == c.title; }))
            << tab->title().toStdString();
        EXPECT_TRUE(tab->webView()->findChildren<QWebEnginePage*>().isEmpty());
        EXPECT_FALSE(f.pages.requested.contains("/alive"));
        EXPECT_EQ(f.controller.browsers().size(), 1);
    }
}

// A window the page opens on its own, or one asked for at an address the
// engine refuses (longer than it loads), is refused with a word beside the
// page, which stays as it was; the next page goes without the word.
TEST(PageWindows, ARefusedWindowIsToldBesideThePage) {
    struct Case {
        const char* name;
        QByteArray script; // run in the page
        bool onKey;        // as the user presses a key, else as the page loads
        QString said;
    };
    const Case cases[] = {
        {"on its own", "window.open('/popup')", false,
         "This page tried to open a pop-up window for \u201c%1/popup\u201d, and this browser blocks pop-ups. Open "
         "this page in your default browser to allow it."},
        {"too long", "window.open('/x?' + 'a'.repeat(3 * 1024 * 1024))", true,
         "This link wasn\u2019t opened: its address is too long, or one this page may not open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString said = QString(c.said).replace("%1", f.pages.url("").toString());
        f.pages.pages["/opener"] = "<title>Opener</title><input id=field autofocus><script>"
                                   + (c.onKey ? "addEventListener('keydown', () => { " + c.script + "; });" : c.script)
                                   + "</script>";
        BrowserTab* tab = f.workspace.openTabs().openBrowserTab(f.pages.url("/opener"));
        test::Shown shown(*tab);
        ASSERT_TRUE(test::waitActive(&shown.window));
        ASSERT_TRUE(test::waitFor([&] { return !tab->isLoading() && tab->title() == "Opener"; }, 30000));
        if (c.onKey) {
            ASSERT_TRUE(pressA(shown.screen->webView(), [&] { return !tab->pageNotice().isEmpty(); }));
        }
        ASSERT_TRUE(test::waitFor([&] { return shown.screen->pageNotice()->isVisible(); }, 30000))
            << tab->pageNotice().toStdString();
        EXPECT_EQ(tab->pageNotice(), said);
        EXPECT_EQ(shown.screen->pageNoticeText()->text(), said);
        EXPECT_EQ(tab->title(), "Opener");
        EXPECT_EQ(tab->url(), f.pages.url("/opener"));
        EXPECT_TRUE(tab->errorMessage().isEmpty());
        EXPECT_FALSE(f.pages.requested.contains("/popup"));
        EXPECT_EQ(f.controller.browsers().size(), 1);

        tab->load(f.pages.url("/b"));
        EXPECT_TRUE(test::waitFor([&] { return tab->title() == "Page B" && !tab->isLoading(); }, 30000));
        EXPECT_TRUE(tab->pageNotice().isEmpty());
        EXPECT_FALSE(shown.screen->pageNotice()->isVisible());
    }
}

// The agent's click on a link for a new window loads it in the tab, with no
// word of a refused window; a page that opened one before it had a view
// (a tab in the background) is refused by the engine and shows later.
TEST(PageWindows, NoWindowIsSaidToBeRefusedForTheAgentsClickOrUnseen) {
    Fixture f;
    f.pages.pages["/links"] =
        "<title>Links</title><a id=np target=_blank href='#part'>Part</a><a id=nw target=_blank href='/b'>New</a>";
    f.pages.pages["/opener"] = "<title>Opener</title><script>window.open('/popup')</script>";
    BrowserTab* unseen = f.openLoaded("/opener");
    BrowserTab* tab = f.workspace.openTabs().openBrowserTab(f.pages.url("/links"));
    test::Shown shown(*tab);
    ASSERT_TRUE(test::waitActive(&shown.window));
    ASSERT_TRUE(test::waitFor([&] { return !tab->isLoading() && tab->title() == "Links"; }, 30000));
    // Within the page, where no load would clear a word said.
    EXPECT_TRUE(f.call("click", R"({"selector":"#np"})").startsWith("Clicked a \"Part\" (it opens a new window"));
    EXPECT_EQ(tab->url(), f.pages.url("/links#part"));
    EXPECT_TRUE(tab->pageNotice().isEmpty()) << tab->pageNotice().toStdString();
    EXPECT_TRUE(f.call("click", R"({"selector":"#nw"})").startsWith("Clicked a \"New\" (it opens a new window"));
    EXPECT_EQ(tab->title(), "Page B");
    EXPECT_TRUE(tab->pageNotice().isEmpty());

    test::Shown later(*unseen);
    ASSERT_TRUE(test::waitActive(&later.window));
    EXPECT_EQ(unseen->title(), "Opener");
    EXPECT_TRUE(unseen->pageNotice().isEmpty());
    EXPECT_FALSE(f.pages.requested.contains("/popup"));
}

// A file field's chooser waits for an answer while everything else goes
// on: the agent may close the tab meanwhile. The chooser goes with the tab,
// and the page with it once the chooser has returned.
TEST(PageWindows, AFileChooserGoesWithItsTab) {
    Fixture f;
    f.pages.pages["/chooser"] = "<title>Chooser</title><input id=field autofocus><input type=file id=file><script>"
                                "addEventListener('keydown', () => document.getElementById('file').click());</script>";
    BrowserTab* tab = f.openLoaded("/chooser");
    test::Shown shown(*tab);
    ASSERT_TRUE(test::waitActive(&shown.window));
    const auto chooser = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog*>(widget) && widget->isVisible())
                return true;
        }
        return false;
    };
    // The chooser runs a loop of its own: the tab is closed from within it,
    // as the agent's call would come, and its screen goes first, as the
    // window's would.
    std::optional<QString> closed;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closed || !chooser())
            return;
        delete shown.screen;
        closed = f.call("close", QJsonDocument(QJsonObject{{"tab", f.shortID(tab)}}).toJson());
    });
    watch.start(100);
    const QPointer<QWebEnginePage> page = tab->webView();
    ASSERT_TRUE(pressA(shown.screen->webView(), [&] { return closed.has_value(); }));
    EXPECT_TRUE(closed->startsWith("Closed")) << closed->toStdString();
    EXPECT_TRUE(test::waitFor([&] { return !chooser() && !page; }, 30000));
    EXPECT_TRUE(f.controller.browsers().isEmpty());
    EXPECT_EQ(f.call("tabs"), "No browser tabs open. Use open to load a page.");
}
