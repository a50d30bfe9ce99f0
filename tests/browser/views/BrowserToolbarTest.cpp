#include "browser/BrowserControllerFixture.h"

#include "browser/views/BrowserScreen.h"
#include "browser/views/BrowserToolbar.h"
#include "browser/views/ShownScreen.h"
#include "browser/views/StartPage.h"
#include "kit/SymbolButton.h"
#include "kit/UnavailableView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineHistoryItem>
#include <QWebEnginePage>
#include <QWebEngineView>

using test::Shown;

TEST(BrowserToolbar, NewTabFocusesTheAddressAndReturnLoadsWhatWasTyped) {
    Fixture f;
    BrowserTab* tab = f.workspace.openTabs().openBrowserTab();
    Shown shown(*tab);
    BrowserToolbar& bar = shown.bar();

    // Nothing to reload or hand on yet; the start page covers the page.
    EXPECT_FALSE(bar.backButton()->isEnabled());
    EXPECT_FALSE(bar.forwardButton()->isEnabled());
    EXPECT_FALSE(bar.reloadButton()->isEnabled());
    EXPECT_FALSE(bar.openButton()->isEnabled());
    EXPECT_EQ(bar.addressField()->symbol(), "magnifyingglass");
    EXPECT_TRUE(shown.screen->startPage()->isVisible());
    EXPECT_EQ(shown.screen->webView()->parentWidget()->parentWidget(), shown.screen);
    for (const SymbolButton* button : {bar.backButton(), bar.forwardButton(), bar.reloadButton(), bar.openButton()})
        EXPECT_FALSE(button->accessibleName().isEmpty());

    // A fresh tab asks for the address field; its focus reaches the tab.
    ASSERT_TRUE(test::waitFor([&] { return shown.edit().hasFocus(); }, 10000));
    EXPECT_TRUE(tab->isEditingAddress());

    const QString typed = f.pages.url("/a").toString(QUrl::RemoveScheme).mid(2);
    QTest::keyClicks(&shown.edit(), typed);
    EXPECT_EQ(tab->addressText(), typed);
    QTest::keyClick(&shown.edit(), Qt::Key_Return);
    EXPECT_FALSE(tab->isEditingAddress());
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Page A" && !tab->isLoading(); }, 30000));
    EXPECT_EQ(tab->url(), f.pages.url("/a"));
    EXPECT_FALSE(shown.screen->startPage()->isVisible());
    EXPECT_TRUE(bar.reloadButton()->isEnabled());
    EXPECT_TRUE(bar.openButton()->isEnabled());
    EXPECT_TRUE(test::waitFor([&] { return shown.screen->webView()->hasFocus(); }, 10000)) << "typing goes to the page";

    // Escape throws away what was typed and puts the page's address back.
    shown.edit().setFocus();
    ASSERT_TRUE(test::waitFor([&] { return tab->isEditingAddress(); }, 10000));
    QTest::keyClicks(&shown.edit(), "half typed");
    QTest::keyClick(&shown.edit(), Qt::Key_Escape);
    EXPECT_EQ(shown.edit().text(), tab->url().toString());
    EXPECT_FALSE(tab->isEditingAddress());
    QWidget* page = shown.screen->webView();
    EXPECT_FALSE(page->hasFocus() || (page->focusProxy() && page->focusProxy()->hasFocus())) << "Escape leaves the page alone";

    // Another request focuses the field again.
    tab->requestAddressFocus();
    EXPECT_TRUE(test::waitFor([&] { return shown.edit().hasFocus(); }, 10000));
}

// A page may keep its state in a fragment megabytes long: the field shows
// what fits of the address and stays quick, and still holds all of it for
// whoever edits, copies or submits it; the saved tabs keep it short.
TEST(BrowserToolbar, AHugeAddressIsShownCutAndUsedWhole) {
    Fixture f;
    BrowserTab* tab = f.openLoaded("/a");
    Shown shown(*tab);
    QLineEdit& edit = shown.edit();
    // The window gave the field the focus; the page changes its address
    // while the page has it.
    shown.screen->webView()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return !tab->isEditingAddress(); }, 10000));
    const int length = 1 << 20;
    tab->webView()->runJavaScript(QStringLiteral("location.hash = 'x'.repeat(%1)").arg(length));
    ASSERT_TRUE(test::waitFor([&] { return tab->url().fragment().size() == length; }, 30000));
    const QString address = BrowserTab::addressOf(tab->url());
    EXPECT_TRUE(tab->addressText() == address);
    // Its beginning, where the site is.
    EXPECT_LT(edit.text().size(), 4096);
    EXPECT_TRUE(edit.text().startsWith(f.pages.url("/a").toString()));
    EXPECT_EQ(edit.cursorPosition(), 0);
    EXPECT_EQ(f.workspace.openTabs().tabs().last().sessionToken(), "web:" + f.pages.url("/a").toString());

    // Focused, the field holds the whole address: a copy takes all of it,
    // and an edit at its end goes whole to the page.
    edit.setFocus();
    ASSERT_TRUE(test::waitFor([&] { return tab->isEditingAddress(); }, 10000));
    EXPECT_TRUE(edit.text() == address) << edit.text().size();
    edit.selectAll();
    edit.copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == address);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Y);
    EXPECT_TRUE(tab->addressText() == address + "y");
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return tab->url().fragment().endsWith('y'); }, 30000));
    EXPECT_EQ(tab->url().fragment().size(), length + 1);
    ASSERT_TRUE(test::waitFor([&] { return !edit.hasFocus(); }, 10000));
    EXPECT_LT(edit.text().size(), 4096);
}

TEST(BrowserToolbar, BackAndForwardFollowTheHistory) {
    Fixture f;
    BrowserTab* tab = f.openLoaded("/a");
    Shown shown(*tab);
    BrowserToolbar& bar = shown.bar();
    EXPECT_FALSE(bar.backButton()->isEnabled());
    EXPECT_FALSE(shown.screen->startPage()->isVisible());

    tab->load(f.pages.url("/b"));
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Page B" && !tab->isLoading(); }, 30000));
    ASSERT_TRUE(test::waitFor([&] { return bar.backButton()->isEnabled(); }, 10000));
    EXPECT_FALSE(bar.forwardButton()->isEnabled());

    bar.backButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Page A"; }, 30000));
    EXPECT_TRUE(test::waitFor([&] { return bar.forwardButton()->isEnabled(); }, 10000));
    bar.forwardButton()->click();
    EXPECT_TRUE(test::waitFor([&] { return tab->title() == "Page B"; }, 30000));
}

// The agent's clicks make history entries that the engine's own Back passes
// over; the toolbar, the keys and the mouse's buttons go to each of them.
TEST(BrowserToolbar, BackAfterTheAgentsClickGoesOnePageBack) {
    Fixture f;
    f.pages.pages["/index"] = "<title>Index</title><a id=go href='/b'>Two</a>";
    BrowserTab* tab = f.openLoaded("/a");
    tab->load(f.pages.url("/index"));
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Index" && !tab->isLoading(); }, 30000));
    Shown shown(*tab);
    BrowserToolbar& bar = shown.bar();
    EXPECT_TRUE(f.call("click", R"({"selector":"#go"})").startsWith("Clicked a \"Two\"\nNow at "));
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Page B" && bar.backButton()->isEnabled(); }, 30000));

    const auto at = [&](const QString& title) {
        return test::waitFor([&] { return tab->title() == title && !tab->isLoading(); }, 30000);
    };
    bar.backButton()->click();
    ASSERT_TRUE(at("Index"));
    EXPECT_TRUE(test::waitFor([&] { return bar.forwardButton()->isEnabled(); }, 10000));
    QWidget* page = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (page = shown.screen->webView()->focusProxy()) != nullptr; }, 10000));
    QTest::keyClick(page, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(at("Page B"));
    QTest::keyClick(&shown.edit(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(at("Index"));
    QTest::mouseClick(page, Qt::ForwardButton);
    ASSERT_TRUE(at("Page B"));
    QTest::mouseClick(page, Qt::BackButton);
    ASSERT_TRUE(at("Index"));
    bar.backButton()->click();
    EXPECT_TRUE(at("Page A"));
}

TEST(BrowserScreen, FailedLoadShowsTheNoticeAndTryAgainStopsOrReloads) {
    Fixture f;
    f.pages.stall("/slow");
    BrowserTab* tab = f.openLoaded("/a");
    Shown shown(*tab);
    BrowserToolbar& bar = shown.bar();
    UnavailableView* notice = shown.screen->errorNotice();
    EXPECT_FALSE(notice->isVisible());

    // While a load runs the reload button stops it and shows the progress.
    tab->load(f.pages.url("/slow"));
    ASSERT_TRUE(test::waitFor([&] { return tab->isLoading(); }, 10000));
    EXPECT_EQ(bar.reloadButton()->help(), "Stop");
    EXPECT_EQ(bar.reloadButton()->symbol(), "xmark");
    EXPECT_TRUE(test::waitFor(
        [&] { return bar.addressField()->progressRect().width() >= 0.08 * (bar.addressField()->width() - 24) - 0.5; },
        10000));
    // Once the page holds the stalled answer (so that a reload asks for it
    // again), its time-out is made short.
    ASSERT_TRUE(test::waitFor(
        [&] { return tab->webView()->history()->currentItem().url().path() == QStringLiteral("/slow"); }, 30000));
    QSignalSpy ended(tab->webView(), &QWebEnginePage::loadFinished);
    tab->setRequestTimeout(std::chrono::seconds(2));

    // It fails as timed out: the notice covers the page with the reason.
    ASSERT_TRUE(test::waitFor([&] { return notice->isVisible(); }, 30000));
    // The engine's own word that the stalled load stopped comes later; a
    // reload asked before it would be ended with it.
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }, 30000));
    EXPECT_EQ(notice->title(), QStringLiteral("Can\u2019t Open This Page"));
    EXPECT_EQ(notice->description(), tab->errorMessage());
    EXPECT_EQ(bar.reloadButton()->help(), "Reload");
    EXPECT_TRUE(test::waitFor([&] { return bar.addressField()->progressRect().isEmpty(); }, 10000));

    // Not loading: Try Again reloads, and the notice stays while it runs.
    const auto asked = f.pages.requested.count("/slow");
    tab->setRequestTimeout(std::chrono::seconds(60));
    notice->actionButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return f.pages.requested.count("/slow") > asked && tab->isLoading(); }, 30000));
    EXPECT_TRUE(notice->isVisible());

    // Loading: Try Again stops.
    notice->actionButton()->click();
    EXPECT_TRUE(test::waitFor([&] { return !tab->isLoading(); }, 10000));

    // The next load clears the failure and the notice with it.
    tab->load(f.pages.url("/b"));
    EXPECT_TRUE(test::waitFor([&] { return !notice->isVisible() && tab->title() == "Page B"; }, 30000));
}
