#include "chatweb/ChatWebHost.h"

#include "support/CountingServer.h"

#include <QFile>
#include <QMessageBox>
#include <QWebEngineProfile>

#include <algorithm>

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

TEST(ChatWebConfinement, APageInTheProjectReadsItAndOneOutsideOnlyItself) {
    ChatWebHost host;
    ChatContext::of(&host.window)->setFolder(host.home.file(QStringLiteral("site")));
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

    // A page in the home folder, outside the project, reads nothing beside
    // it: not the key below it, not its own stylesheet.
    host.home.write(QStringLiteral(".ssh/id_rsa"), "-----BEGIN KEY");
    host.home.write(QStringLiteral("style.css"), "body { background: rgb(1, 2, 3); }");
    const QUrl outside = QUrl::fromLocalFile(host.home.write(
        QStringLiteral("saved.html"),
        "<!doctype html><link rel=stylesheet href='style.css'><body>saved<script>function read(path) { try {"
        " var x = new XMLHttpRequest(); x.open('GET', path, false); x.send(); return x.status + ':' + x.responseText;"
        " } catch (e) { return 'failed'; } }</script>"));
    ChatWebView* view = host.make(ChatWebContent::page(outside));
    ASSERT_TRUE(ChatWebHost::loaded(view));
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("document.body.innerText")).toString(), QStringLiteral("saved"));
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("read('.ssh/id_rsa')")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(ChatWebHost::js(view, QStringLiteral("read('site/inside.txt')")).toString(), QStringLiteral("failed"));
    EXPECT_NE(ChatWebHost::js(view, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(1, 2, 3)"));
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

    // A script's way out is refused unasked; one inside the folder goes on,
    // and after it the first was long decided.
    ChatWebHost::js(page.view, QStringLiteral("location = '%1'; setTimeout(function () { location = 'next.html'; }, 50)")
                                   .arg(address));
    ASSERT_TRUE(test::waitFor([&] { return page.view->title() == QStringLiteral("next"); }, 60000));
    EXPECT_TRUE(host.tabs.isEmpty());
    EXPECT_FALSE(host.asks());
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

// A page's script that goes out right after a click in the card (to focus it,
// to scroll) is not taken for the user's link: the address it chose is put
// to the user, who sees it; one question for one click.
TEST(ChatWebConfinement, AnAddressAScriptChoosesAfterAClickIsAskedFor) {
    ChatWebHost host;
    test::CountingServer server("<title>server</title>", "200 OK", "text/html");
    const QString address = server.url(QStringLiteral("exfil")).toString() + QStringLiteral("?-----BEGIN");
    AgentPage page(host, QStringLiteral("<div id=area style='height:80px'>area</div>"
                                        "<a id=out href='%1'>out</a>"
                                        "<script>document.getElementById('area').onclick = function () {"
                                        " setTimeout(function () { location = '%1'; }, 10); };</script>")
                             .arg(address)
                             .toUtf8());
    ASSERT_TRUE(ChatWebHost::loaded(page.view));
    ASSERT_TRUE(ChatWebHost::drawn(page.view));

    ChatWebHost::click(page.view, QStringLiteral("#area"));
    QMessageBox* question = host.question();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("/exfil?-----BEGIN")))
        << question->informativeText().toStdString();
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Cancel));
    question->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(test::waitFor([&] { return !host.asks(); }, 30000));

    // The same click is spent: a later script's way out, and a link click the
    // script makes, go nowhere and ask nothing.
    ChatWebHost::js(page.view, QStringLiteral("location = '%1'").arg(address));
    ChatWebHost::js(page.view, QStringLiteral("document.getElementById('out').click()"));
    ChatWebHost::js(page.view, QStringLiteral("window.open('%1')").arg(address));

    // Asked again after another click, the user lets it open. The page's
    // ways out reach the view in the order they were taken: by the time the
    // click's question shows, the script's were dealt with, and the click's
    // is the only question.
    ChatWebHost::click(page.view, QStringLiteral("#area"));
    question = host.question();
    ASSERT_TRUE(question);
    const auto questions = host.window.findChildren<QMessageBox*>();
    EXPECT_EQ(std::count_if(questions.begin(), questions.end(), [](QMessageBox* box) { return box->isVisible(); }), 1);
    EXPECT_TRUE(host.tabs.isEmpty());
    EXPECT_EQ(server.requests, 0);
    QAbstractButton* open = ChatWebHost::goAhead(question);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open in Tab"));
    open->click();
    ASSERT_TRUE(test::waitFor([&] { return host.tabs.size() == 1; }, 30000));
    EXPECT_EQ(host.tabs.first(), QUrl(address));
    EXPECT_EQ(ChatWebHost::js(page.view, QStringLiteral("location.href")).toString(), page.url.toString());
    EXPECT_EQ(server.requests, 0);
}

TEST(ChatWebConfinement, TheRequestRuleTable) {
    test::TempHome home;
    const QUrl page = QUrl::fromLocalFile(home.write(QStringLiteral("site/page.html"), "x"));
    const QUrl beside = QUrl::fromLocalFile(home.write(QStringLiteral("site/a/b.png"), "x"));
    const QUrl above = QUrl::fromLocalFile(home.write(QStringLiteral("c.png"), "x"));
    const QUrl web(QStringLiteral("https://example.com/p.png"));
    // Never confined: only itself.
    EXPECT_TRUE(ChatWebView::allowsRequest(page, page));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, beside));
    // Shown in a chat of a project it is not in: the same.
    ChatWebView::confine(page, home.file(QStringLiteral("other")));
    EXPECT_FALSE(ChatWebView::allowsRequest(page, beside));

    const QUrl inProject = QUrl::fromLocalFile(home.write(QStringLiteral("site/in.html"), "x"));
    ChatWebView::confine(inProject, home.file(QStringLiteral("site")));
    EXPECT_TRUE(ChatWebView::allowsRequest(inProject, beside));
    EXPECT_TRUE(ChatWebView::allowsRequest(inProject, page));
    EXPECT_FALSE(ChatWebView::allowsRequest(inProject, above));
    EXPECT_FALSE(ChatWebView::allowsRequest(inProject, QUrl::fromLocalFile(home.file(QStringLiteral("site/a/../../c.png")))));
    EXPECT_FALSE(ChatWebView::allowsRequest(inProject, web));
    EXPECT_FALSE(ChatWebView::allowsRequest(inProject, QUrl(QStringLiteral("ws://127.0.0.1:1/"))));
    EXPECT_TRUE(ChatWebView::allowsRequest(inProject, QUrl(QStringLiteral("data:text/plain,x"))));
    // Shown by a chat of a project it is not in as well, it keeps to itself;
    // of a narrower project, to that.
    ChatWebView::confine(inProject, home.file(QStringLiteral("site/a")));
    EXPECT_TRUE(ChatWebView::allowsRequest(inProject, inProject));
    EXPECT_FALSE(ChatWebView::allowsRequest(inProject, beside));
    const QUrl nested = QUrl::fromLocalFile(home.write(QStringLiteral("site/a/n.html"), "x"));
    ChatWebView::confine(nested, home.file(QStringLiteral("site")));
    ChatWebView::confine(nested, home.file(QStringLiteral("site/a")));
    EXPECT_TRUE(ChatWebView::allowsRequest(nested, beside));
    EXPECT_FALSE(ChatWebView::allowsRequest(nested, page));
    // A link inside the project to a page outside it is not a way out.
    const QUrl outside = QUrl::fromLocalFile(home.write(QStringLiteral("secret.html"), "x"));
    ASSERT_TRUE(QFile::link(outside.toLocalFile(), home.file(QStringLiteral("site/link.html"))));
    const QUrl linked = QUrl::fromLocalFile(home.file(QStringLiteral("site/link.html")));
    ChatWebView::confine(linked, home.file(QStringLiteral("site")));
    EXPECT_FALSE(ChatWebView::allowsRequest(linked, beside));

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
// each local page of two chats still reads only its own project.
TEST(ChatWebConfinement, LocalPagesShareARendererAndKeepToTheirFolders) {
    ChatWebHost host;
    ChatContext::of(&host.window)->setFolder(host.home.file(QStringLiteral("a")));
    test::CountingServer server("<title>web</title>", "200 OK", "text/html");
    const QByteArray reader = "<script>function read(path) { try { var x = new XMLHttpRequest(); x.open('GET', path,"
                              " false); x.send(); return x.status + ':' + x.responseText; } catch (e) {"
                              " return 'failed'; } }</script>";
    host.home.write(QStringLiteral("a/secret.txt"), "of a");
    host.home.write(QStringLiteral("b/secret.txt"), "of b");
    ChatWebView* a = host.make(ChatWebContent::page(QUrl::fromLocalFile(host.home.write(QStringLiteral("a/page.html"), reader))));
    auto* otherChat = new QWidget(host.column);
    ChatContext::install(otherChat)->setFolder(host.home.file(QStringLiteral("b")));
    auto* b = new ChatWebView(ChatWebContent::page(QUrl::fromLocalFile(host.home.write(QStringLiteral("b/page.html"), reader))),
                              true, 0, {}, otherChat);
    otherChat->setGeometry(20, 340, 600, 300);
    b->resize(600, 300);
    otherChat->show();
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
