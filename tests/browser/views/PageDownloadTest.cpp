#include "browser/BrowserControllerFixture.h"

#include "browser/views/ShownScreen.h"
#include "kit/SymbolButton.h"
#include "support/WindowWaits.h"

#include <QLabel>
#include <QTest>
#include <QWebEngineView>

// A download clicked on a page is refused beside the page: the page stays in
// view and the reader learns why nothing was saved, each time they click,
// until the tab loads something else.
TEST(PageDownload, ADownloadFromAPageIsRefusedWithANoticeBesideIt) {
    Fixture f;
    f.pages.pages["/report.zip"] = "PK";
    f.pages.attach("/report.zip");
    f.pages.pages["/notes.txt"] = "notes";
    f.pages.pages["/links"] = "<title>Links</title><a id=served href=/report.zip>served as a file</a>"
                              "<a id=named href=/notes.txt download=saved.txt>named by the link</a>";
    BrowserTab* tab = f.openLoaded("/links");
    test::Shown shown(*tab);
    ASSERT_TRUE(test::waitActive(&shown.window));
    QWidget* notice = shown.screen->pageNotice();
    const auto click = [&](const QString& id) {
        tab->webView()->runJavaScript("document.getElementById('" + id + "').click()");
    };
    const struct {
        const char* id;
        const char* name;
    } cases[] = {{"served", "report.zip"}, {"named", "saved.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString said = QString("\u201c") + c.name
                             + "\u201d is a download, and this browser doesn\u2019t save files. Open this page in "
                               "your default browser to save it.";
        click(c.id);
        ASSERT_TRUE(test::waitFor(
            [&] { return notice->isVisible() && shown.screen->pageNoticeText()->text() == said; }, 30000))
            << shown.screen->pageNoticeText()->text().toStdString();
        EXPECT_EQ(tab->url(), f.pages.url("/links"));
        EXPECT_EQ(tab->addressText(), f.pages.url("/links").toString());
        EXPECT_TRUE(tab->errorMessage().isEmpty());
        EXPECT_FALSE(shown.screen->errorNotice()->isVisible());
        EXPECT_TRUE(shown.screen->webView()->isVisible());

        // Dismissed, it stays away until the next click.
        auto* dismiss = notice->findChild<SymbolButton*>();
        ASSERT_TRUE(dismiss);
        QTest::mouseClick(dismiss, Qt::LeftButton);
        EXPECT_FALSE(notice->isVisible());
        click(c.id);
        EXPECT_TRUE(test::waitFor([&] { return notice->isVisible(); }, 30000));
    }

    // Another page has nothing to do with it.
    tab->load(f.pages.url("/b"));
    EXPECT_TRUE(test::waitFor([&] { return tab->title() == "Page B" && !tab->isLoading(); }, 30000));
    EXPECT_TRUE(tab->pageNotice().isEmpty());
    EXPECT_FALSE(notice->isVisible());
}
