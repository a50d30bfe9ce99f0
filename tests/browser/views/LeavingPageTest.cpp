#include "browser/BrowserControllerFixture.h"

#include "browser/views/ShownScreen.h"
#include "support/WindowWaits.h"

#include <QTest>
#include <QWebEngineView>

// A page that asks to be kept as it is left (the engine asks only once the
// reader has used it): the address asked for loads all the same, typed into
// the address field or asked for by the agent.
TEST(LeavingPage, APageThatAsksToBeKeptIsLeft) {
    Fixture f;
    f.pages.pages["/keep"] = "<title>Keep</title><input id=field autofocus><script>"
                             "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'stay'; });"
                             "</script>";
    BrowserTab* tab = f.openLoaded("/keep");
    test::Shown shown(*tab);
    ASSERT_TRUE(test::waitActive(&shown.window));
    QWebEngineView* view = shown.screen->webView();
    const auto typed = [&] {
        QVariant value;
        tab->webView()->runJavaScript("document.getElementById('field').value", [&](const QVariant& v) { value = v; });
        test::waitFor([&] { return value.isValid(); }, 5000);
        return value.toString();
    };
    // The page takes keys once the engine has seen its view get the focus.
    ASSERT_TRUE(test::waitFor(
        [&] {
            view->focusProxy()->setFocus();
            QTest::keyClick(view->focusProxy(), Qt::Key_A);
            return test::waitFor([&] { return !typed().isEmpty(); }, 3000);
        },
        60000));

    shown.edit().setText(f.pages.url("/b").toString());
    QTest::keyClick(&shown.edit(), Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return tab->title() == "Page B" && !tab->isLoading(); }, 30000))
        << tab->title().toStdString();
}
