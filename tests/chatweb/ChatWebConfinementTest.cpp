#include "chatweb/ChatWebHost.h"

#include "support/CountingServer.h"

#include <QWebEngineProfile>

using namespace kestro;
using test::ChatWebHost;

namespace {

// An agent-written page in site/ of a temporary folder, with a stylesheet
// and a picture beside it and a secret one folder up.
struct AgentPage {
    explicit AgentPage(ChatWebHost& host, const QByteArray& body) {
        host.home.write(QStringLiteral("secret.txt"), "secret");
        host.home.write(QStringLiteral("site/inside.txt"), "inside");
        host.home.write(QStringLiteral("site/style.css"), "body { background: rgb(1, 2, 3); }");
        host.home.write(QStringLiteral("site/dot.png"), test::pngBytes(QSize(3, 2)));
        url = QUrl::fromLocalFile(host.home.write(
            QStringLiteral("site/page.html"),
            "<!doctype html><link rel=stylesheet href='style.css'><body><img id=dot src='dot.png'>"
            "<script>function read(path) { try { var x = new XMLHttpRequest(); x.open('GET', path, false);"
            " x.send(); return x.status + ':' + x.responseText; } catch (e) { return 'failed'; } }</script>" +
                body));
        view = host.make(ChatWebContent::page(url));
    }
    QUrl url;
    ChatWebView* view;
};

} // namespace

TEST(ChatWebConfinement, APageReadsItsOwnFolderAndNothingAboveIt) {
    ChatWebHost host;
    AgentPage page(host, "");
    ASSERT_TRUE(ChatWebHost::loaded(page.view));
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("document.getElementById('dot').naturalWidth")).toInt(), 3);
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("read('inside.txt')")).toString(), QStringLiteral("200:inside"));
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("read('../secret.txt')")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("read('%1')").arg(QUrl::fromLocalFile(host.home.file(
                                                                           QStringLiteral("secret.txt"))).toString()))
                  .toString(),
              QStringLiteral("failed"));
}

TEST(ChatWebConfinement, APageReachesNoServerButThroughTheUsersClick) {
    ChatWebHost host;
    test::CountingServer server("<title>server</title>", "200 OK", "text/html");
    const QString address = server.url(QStringLiteral("x")).toString();
    host.home.write(QStringLiteral("site/next.html"), "<title>next</title>");
    AgentPage page(host, QStringLiteral("<a id=out href='%1' style='display:block;height:60px'>out</a>"
                                        "<img id=far src='%1'>"
                                        "<script>var img = document.getElementById('far');"
                                        "var fetched = fetch('%1').then(function () { return 'fetched'; },"
                                        " function () { return 'refused'; });"
                                        "var imaged = new Promise(function (r) { img.onload = function () { r('shown'); };"
                                        " img.onerror = function () { r('failed'); }; });"
                                        "Promise.all([fetched, imaged]).then(function (v) { document.title = v.join(' '); });"
                                        "</script>")
                                   .arg(address)
                                   .toUtf8());
    ASSERT_TRUE(test::waitFor([&] { return page.view->title().contains(u' '); }, 60000)) << page.view->title().toStdString();
    EXPECT_EQ(page.view->title(), QStringLiteral("refused failed"));

    // A script's way out is refused; one inside the folder goes on, and
    // after it the first was long decided.
    ChatWebHost::js(page.view, QStringLiteral("location = '%1'; setTimeout(function () { location = 'next.html'; }, 50)")
                                   .arg(address));
    ASSERT_TRUE(test::waitFor([&] { return page.view->title() == QStringLiteral("next"); }, 60000));
    EXPECT_TRUE(host.tabs.isEmpty());
    EXPECT_EQ(server.requests, 0);

    // The user's click opens the address in a browser tab, which fetches it.
    QWebEnginePage tab;
    host.tabs.clear();
    ChatContext::of(&host.window)->setMediaRoutes({[&](const QUrl& url) {
                                                       host.tabs << url;
                                                       tab.load(url);
                                                   },
                                                   {},
                                                   {}});
    ChatWebView* view = host.make(ChatWebContent::page(page.url));
    ASSERT_TRUE(test::waitFor([&] { return view->title() == QStringLiteral("refused failed"); }, 60000));
    EXPECT_EQ(server.requests, 0);
    ChatWebHost::click(view, QStringLiteral("#out"));
    ASSERT_TRUE(test::waitFor([&] { return server.requests == 1; }, 60000));
    EXPECT_EQ(host.tabs, QList<QUrl>{QUrl(address)});
    EXPECT_EQ(view->url(), page.url) << "the card keeps its page";
}

TEST(ChatWebConfinement, TheRequestRuleTable) {
    test::TempHome home;
    const QUrl page = QUrl::fromLocalFile(home.write(QStringLiteral("site/page.html"), "x"));
    const QUrl beside = QUrl::fromLocalFile(home.write(QStringLiteral("site/a/b.png"), "x"));
    const QUrl above = QUrl::fromLocalFile(home.write(QStringLiteral("c.png"), "x"));
    const QUrl web(QStringLiteral("https://example.com/p.png"));
    EXPECT_TRUE(ChatWebView::allowsRequest(page, beside));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, above));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, QUrl::fromLocalFile(home.file(QStringLiteral("site/a/../../c.png")))));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, web));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, QUrl(QStringLiteral("ws://127.0.0.1:1/"))));
    EXPECT_TRUE(ChatWebView::allowsRequest(page, QUrl(QStringLiteral("data:text/plain,x"))));
    // A page on the web, or the embed page, is as any web page.
    EXPECT_TRUE(ChatWebView::allowsRequest(web, QUrl(QStringLiteral("https://other.example/x"))));
    EXPECT_TRUE(ChatWebView::allowsRequest(ChatWebView::embedBase(), web));
    // One address let through for one page.
    ChatWebView::allowAddress(page, web);
    EXPECT_TRUE(ChatWebView::allowsRequest(page, web));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, QUrl(QStringLiteral("https://example.com/q.png"))));
    EXPECT_FALSE(ChatWebView::allowsRequest(QUrl::fromLocalFile(home.file(QStringLiteral("site/other.html"))), web));
}

// Local pages share one renderer process, web pages have others; sharing it,
// each local page still reads only its own folder.
TEST(ChatWebConfinement, LocalPagesShareARendererAndKeepToTheirFolders) {
    ChatWebHost host;
    test::CountingServer server("<title>web</title>", "200 OK", "text/html");
    const QByteArray reader = "<script>function read(path) { try { var x = new XMLHttpRequest(); x.open('GET', path,"
                              " false); x.send(); return x.status + ':' + x.responseText; } catch (e) {"
                              " return 'failed'; } }</script>";
    host.home.write(QStringLiteral("a/secret.txt"), "of a");
    host.home.write(QStringLiteral("b/secret.txt"), "of b");
    ChatWebView* a = host.make(ChatWebContent::page(QUrl::fromLocalFile(host.home.write(QStringLiteral("a/page.html"), reader))));
    ChatWebView* b = host.make(ChatWebContent::page(QUrl::fromLocalFile(host.home.write(QStringLiteral("b/page.html"), reader))));
    ChatWebView* web = host.make(ChatWebContent::page(server.url(QStringLiteral("w"))));
    ASSERT_TRUE(ChatWebHost::loaded(a));
    ASSERT_TRUE(ChatWebHost::loaded(b));
    ASSERT_TRUE(test::waitFor([&] { return web->title() == QStringLiteral("web"); }, 60000));

    EXPECT_GT(a->page()->renderProcessPid(), 0);
    EXPECT_EQ(a->page()->renderProcessPid(), b->page()->renderProcessPid());
    EXPECT_NE(web->page()->renderProcessPid(), a->page()->renderProcessPid());

    const auto read = [](ChatWebView* view, const QString& path) {
        return ChatWebHost::js(view, QStringLiteral("read('%1')").arg(path)).toString();
    };
    const QString secretOfA = QUrl::fromLocalFile(host.home.file(QStringLiteral("a/secret.txt"))).toString();
    const QString secretOfB = QUrl::fromLocalFile(host.home.file(QStringLiteral("b/secret.txt"))).toString();
    EXPECT_EQ(read(a, QStringLiteral("secret.txt")), QStringLiteral("200:of a"));
    EXPECT_EQ(read(b, QStringLiteral("secret.txt")), QStringLiteral("200:of b"));
    EXPECT_EQ(read(a, QStringLiteral("../b/secret.txt")), QStringLiteral("failed"));
    EXPECT_EQ(read(a, secretOfB), QStringLiteral("failed"));
    EXPECT_EQ(read(b, secretOfA), QStringLiteral("failed"));
}
