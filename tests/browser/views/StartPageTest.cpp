#include "browser/BrowserControllerFixture.h"

#include "app/shell/EditorPanes.h"
#include "browser/WebTab.h"
#include "browser/views/BrowserScreen.h"
#include "browser/views/BrowserToolbar.h"
#include "browser/views/ShownScreen.h"
#include "browser/views/StartPage.h"
#include "kit/GlassButton.h"
#include "kit/SymbolButton.h"
#include "kit/UnavailableView.h"
#include "platform/Appearance.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace {

QStringList rowTexts(const StartPage& page) {
    QStringList texts;
    for (const ServerRow* row : page.rows())
        texts << row->accessibleName();
    return texts;
}

// Reduce Motion for the life of the value.
struct ReducedMotion {
    explicit ReducedMotion(bool reduce) { Appearance::shared().setPortalValues(std::nullopt, !reduce); }
    ~ReducedMotion() { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }
};

TEST(StartPage, ListsUpToEightServersInOrderAndKeepsAnUnchangedList) {
    WebTab tab;
    StartPage page(tab, [] { return QString(); });
    QSignalSpy changed(&page, &StartPage::serversChanged);
    EXPECT_EQ(page.subtitle(), "Type an address or a search above.");

    struct Case {
        QList<qint64> ports;
        QStringList rows;
    };
    const Case cases[] = {
        {{8080, 3000}, {"localhost:3000", "localhost:8080"}},
        {{3000, 8080, 3000}, {"localhost:3000", "localhost:3000", "localhost:8080"}},
        {{9, 1, 8, 2, 7, 3, 6, 4, 5, 10},
         {"localhost:1", "localhost:2", "localhost:3", "localhost:4", "localhost:5", "localhost:6", "localhost:7",
          "localhost:8"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        page.setServers(c.ports);
        EXPECT_EQ(rowTexts(page), c.rows);
        EXPECT_EQ(page.subtitle(), c.rows.isEmpty() ? "Type an address or a search above."
                                                    : "Type an address, or open a server that\u2019s running:");
    }
    EXPECT_EQ(changed.count(), 4);

    page.setServers({3000, 8080});
    const QList<ServerRow*> rows = page.rows();
    page.setServers({8080, 3000});
    EXPECT_EQ(changed.count(), 5) << "the same ports in another order are no change";
    EXPECT_EQ(page.rows(), rows);

    // A row hands its address to the tab.
    rows.first()->click();
    EXPECT_EQ(tab.url(), QUrl("http://localhost:3000"));
}

// A new tab's address field has the keyboard; opening a server from the
// start page moves it to the page, as Return in the field does.
TEST(StartPage, OpeningAServerGivesThePageTheKeyboard) {
    Fixture f;
    BrowserTab* tab = f.workspace.openTabs().openBrowserTab();
    Shown shown(*tab);
    ASSERT_TRUE(test::waitFor([&] { return shown.edit().hasFocus(); }, 10000));
    StartPage* page = shown.screen->startPage();
    page->setServers({f.pages.url("/").port()});
    page->rows().first()->click();
    EXPECT_TRUE(test::waitFor([&] { return shown.screen->webView()->hasFocus(); }, 10000));
    EXPECT_FALSE(shown.edit().hasFocus());
    EXPECT_FALSE(tab->isEditingAddress());
}

// The page scans the project folder while it is shown: a server working
// inside it is listed, one outside is not, and a window without a folder
// lists nothing.
TEST(StartPage, ListsTheServersRunningInsideTheProject) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("project/web") && QDir(root.path()).mkpath("other"));
    const auto serve = [&](QProcess& server, const char* folder) {
        server.setWorkingDirectory(root.filePath(QLatin1String(folder)));
        server.start("/usr/bin/python3", {"-c", "import socket, time\n"
                                                "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
                                                "print(s.getsockname()[1], flush=True)\n"
                                                "time.sleep(300)\n"});
        EXPECT_TRUE(test::waitFor([&] { return server.canReadLine(); }, 30000));
        return server.readLine().trimmed().toLongLong();
    };
    QProcess inside, outside;
    const qint64 port = serve(inside, "project/web");
    serve(outside, "other");

    QString folder = root.filePath("project");
    WebTab tab;
    StartPage page(tab, [&] { return folder; });
    page.resize(600, 500);
    page.show();
    ASSERT_TRUE(test::waitFor([&] { return !page.rows().isEmpty(); }, 30000));
    EXPECT_EQ(rowTexts(page), QStringList{QStringLiteral("localhost:%1").arg(port)});

    // The list follows the next scans; without a folder it empties.
    folder.clear();
    ASSERT_TRUE(test::waitFor([&] { return page.rows().isEmpty(); }, 30000));
    EXPECT_EQ(page.servers(), QList<qint64>());
    for (QProcess* server : {&inside, &outside}) {
        server->kill();
        server->waitForFinished(10000);
    }
}

using test::Shown;

TEST(BrowserScreen, TheStartPageFadesOutUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        ReducedMotion motion(reduce);
        Fixture f;
        BrowserTab* tab = f.workspace.openTabs().openBrowserTab();
        Shown shown(*tab);
        ASSERT_TRUE(test::waitFor([&] { return shown.screen->startPage()->isVisible(); }, 10000));
        bool pictureLeft = false;
        QObject::connect(tab, &BrowserTab::urlChanged, &shown.window, [&] {
            pictureLeft = shown.screen->findChild<QWidget*>("leavingPicture") != nullptr;
        });
        tab->load(f.pages.url("/a"));
        ASSERT_TRUE(test::waitFor([&] { return !tab->url().isEmpty(); }, 30000));
        EXPECT_FALSE(shown.screen->startPage()->isVisible());
        EXPECT_EQ(pictureLeft, !reduce) << "reduce motion " << reduce;
        EXPECT_TRUE(test::waitFor([&] { return !shown.screen->findChild<QWidget*>("leavingPicture"); }, 10000));
    }
}

TEST(BrowserScreen, ACancelledLoadShowsNoNoticeAndTryAgainIsGlass) {
    Fixture f;
    f.pages.stall("/slow");
    BrowserTab* tab = f.openLoaded("/a");
    Shown shown(*tab);
    EXPECT_NE(qobject_cast<GlassButton*>(shown.screen->errorNotice()->actionButton()), nullptr);
    EXPECT_EQ(shown.screen->errorNotice()->actionButton()->accessibleName(), "Try Again");
    tab->load(f.pages.url("/slow"));
    ASSERT_TRUE(test::waitFor([&] { return tab->isLoading(); }, 10000));
    QSignalSpy errors(tab, &BrowserTab::errorMessageChanged);
    shown.bar().reloadButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !tab->isLoading(); }, 10000));
    EXPECT_TRUE(tab->errorMessage().isEmpty());
    EXPECT_FALSE(shown.screen->errorNotice()->isVisible());
    // Whatever the engine still says of the cancelled load it says before a
    // later load ends: none of it was an error.
    tab->load(f.pages.url("/b"));
    ASSERT_TRUE(test::waitFor([&] { return !tab->isLoading() && tab->title() == "Page B"; }, 30000));
    EXPECT_EQ(errors.count(), 0);
    EXPECT_FALSE(shown.screen->errorNotice()->isVisible());
}

TEST(BrowserToolbar, TheProgressLineIsAtLeastEightPercentAndFollowsTheLoad) {
    struct Case {
        double progress;
        double share;
    };
    for (const Case& c : {Case{0, 0.08}, Case{0.05, 0.08}, Case{0.5, 0.5}, Case{1, 1}, Case{1.5, 1}})
        EXPECT_DOUBLE_EQ(AddressField::progressShare(c.progress), c.share) << c.progress;

    for (const bool reduce : {false, true}) {
        ReducedMotion motion(reduce);
        Fixture f;
        f.pages.stall("/slow");
        BrowserTab* tab = f.openLoaded("/a");
        Shown shown(*tab);
        AddressField& field = *shown.bar().addressField();
        EXPECT_EQ(field.progressOpacity(), 0);
        EXPECT_TRUE(field.progressRect().isEmpty());

        // Right after each change the line and the ring are where they
        // start from, and get where they go on a spring; at once without
        // motion.
        double opacityAtStart = -1;
        QObject::connect(tab, &BrowserTab::isLoadingChanged, &shown.window, [&] {
            if (tab->isLoading())
                opacityAtStart = field.progressOpacity();
        });
        tab->load(f.pages.url("/slow"));
        ASSERT_TRUE(test::waitFor([&] { return opacityAtStart >= 0; }, 10000));
        EXPECT_EQ(opacityAtStart, reduce ? 1.0 : 0.0);
        EXPECT_TRUE(test::waitFor([&] { return field.progressOpacity() == 1; }, 10000));
        EXPECT_GE(field.progressRect().width(), 0.08 * (field.width() - 24) - 0.5);

        shown.edit().setFocus();
        ASSERT_TRUE(test::waitFor([&] { return tab->isEditingAddress(); }, 10000));
        if (reduce) {
            EXPECT_DOUBLE_EQ(field.ringOpacity(), 0.7);
        }
        EXPECT_TRUE(test::waitFor([&] { return field.ringOpacity() == 0.7; }, 10000));

        tab->triggerAction(BrowserTab::Action::stop);
        ASSERT_TRUE(test::waitFor([&] { return !tab->isLoading(); }, 10000));
        EXPECT_TRUE(test::waitFor([&] { return field.progressRect().isEmpty(); }, 10000));
    }
}

// The lock shows for the secure scheme only; a URL's scheme is kept in
// lower case, so one typed in capitals is the same scheme.
TEST(BrowserToolbar, TheLockShowsForSecurePagesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:1/", "magnifyingglass"},
        {"https://127.0.0.1:1/", "lock.fill"},
        {"HTTPS://127.0.0.1:1/", "lock.fill"},
        {"file:///tmp/", "magnifyingglass"},
    };
    for (const auto& [url, symbol] : cases) {
        WebTab tab;
        AddressField field(tab);
        EXPECT_EQ(field.symbol(), "magnifyingglass");
        tab.load(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(field.symbol(), QString::fromLatin1(symbol)) << url;
    }
}

TEST(BrowserToolbar, EachFocusRequestFocusesTheField) {
    Fixture f;
    BrowserTab* tab = f.openLoaded("/a");
    Shown shown(*tab);
    for (int i = 0; i < 2; ++i) {
        shown.screen->webView()->setFocus();
        ASSERT_TRUE(test::waitFor([&] { return !shown.edit().hasFocus(); }, 10000));
        tab->requestAddressFocus();
        EXPECT_TRUE(test::waitFor([&] { return shown.edit().hasFocus(); }, 10000)) << i;
        EXPECT_EQ(shown.edit().selectedText(), shown.edit().text());
    }
}

// A page keeps its state when its tab is shown again: nothing reloads it.
TEST(BrowserScreen, SwitchingTabsKeepsThePage) {
    Fixture f;
    f.pages.pages["/counter"] = "<title>Counter</title><script>var n = 0;</script>";
    BrowserTab* counter = f.openLoaded("/counter");
    BrowserTab* other = f.openLoaded("/a");
    QWidget window;
    auto* panes = new EditorPanes(f.workspace.openTabs(), [](const QString&) {}, &window);
    panes->resize(800, 500);
    window.resize(800, 500);
    window.show();
    const auto tabOf = [&](BrowserTab* browser) {
        const auto tabs = f.workspace.openTabs().tabs();
        return *std::find_if(tabs.begin(), tabs.end(), [&](const WorkspaceTab& tab) { return tab.browser() == browser; });
    };
    f.workspace.openTabs().activate(tabOf(counter));
    // Answers write to shared state: one that comes after a failed wait
    // must not reach this frame.
    const auto result = std::make_shared<std::optional<QVariant>>();
    counter->webView()->runJavaScript("n = 5; n", [result](const QVariant& v) { *result = v; });
    ASSERT_TRUE(test::waitFor([&] { return result->has_value(); }, 10000));
    const auto asked = f.pages.requested.count("/counter");

    f.workspace.openTabs().activate(tabOf(other));
    QCoreApplication::processEvents();
    f.workspace.openTabs().activate(tabOf(counter));
    result->reset();
    counter->webView()->runJavaScript("n", [result](const QVariant& v) { *result = v; });
    ASSERT_TRUE(test::waitFor([&] { return result->has_value(); }, 10000));
    EXPECT_EQ((*result)->toInt(), 5);
    EXPECT_EQ(f.pages.requested.count("/counter"), asked);
}

} // namespace
