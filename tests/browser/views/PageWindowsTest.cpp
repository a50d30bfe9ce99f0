#include "browser/BrowserControllerFixture.h"

#include "browser/views/ShownScreen.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QPointer>
#include <QFileDialog>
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
