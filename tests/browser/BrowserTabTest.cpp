#include "app/WorkspaceTab.h"
#include "browser/BrowserConsole.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserTab.h"
#include "browser/WebTab.h"
#include "browser/PageServer.h"
#include "browser/WebKitTuning.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kestro;

namespace {

QVariant evaluate(BrowserTab& tab, const QString& script) {
    // An answer that comes after the wait gave up still has somewhere to go.
    const auto result = std::make_shared<std::optional<QVariant>>();
    tab.webView()->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    test::waitFor([&] { return result->has_value(); }, 20000);
    return result->value_or(QVariant());
}

bool loadAndWait(BrowserTab& tab, const QUrl& url) {
    QSignalSpy finished(tab.webView(), &QWebEnginePage::loadFinished);
    tab.load(url);
    return test::waitFor([&] { return !finished.isEmpty(); }, 30000);
}

QStringList consoleTexts(const BrowserTab& tab) {
    QStringList texts;
    for (const auto& e : tab.console()->entries())
        texts << e.level + u'|' + e.text;
    return texts;
}

} // namespace

TEST(BrowserTab, ResolvesAddressText) {
    const QString search = QStringLiteral("https://www.google.com/search?q=");
    const std::pair<QString, QString> cases[] = {
        {"  https://example.com/a  ", "https://example.com/a"},
        {"ftp://host/file", "ftp://host/file"},
        {"file:///tmp/x", "file:///tmp/x"},
        {"localhost:5173", "http://localhost:5173"},
        {"localhost", "http://localhost"},
        {"localhostfoo", "http://localhostfoo"},
        {"127.0.0.1:8000/api", "http://127.0.0.1:8000/api"},
        {"0.0.0.0:3000", "http://0.0.0.0:3000"},
        {"192.168.1.20:8080", "http://192.168.1.20:8080"},
        {"10.0.0.1/path", "http://10.0.0.1/path"},
        {"999.1.1.1", "http://999.1.1.1"},
        {"example.com", "https://example.com"},
        {"sub.example.co.uk:8443/x?y=1", "https://sub.example.co.uk:8443/x?y=1"},
        {"example", search + "example"},
        {"two words", search + "two%20words"},
        {"example.com:abc", search + "example.com%3Aabc"},
        {"about:blank", search + "about%3Ablank"},
        {"Localhost:3000", search + "Localhost%3A3000"},
        {"a+b&c", search + "a%2Bb%26c"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const auto url = BrowserTab::resolve(text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), expected);
    }
    EXPECT_FALSE(BrowserTab::resolve("").has_value());
    EXPECT_FALSE(BrowserTab::resolve(" \n\t ").has_value());
}

TEST(BrowserTab, CreationAndSubmitRules) {
    WebTab blank;
    EXPECT_TRUE(blank.url().isEmpty());
    EXPECT_EQ(blank.title(), "New Tab");
    EXPECT_EQ(blank.addressText(), "");
    EXPECT_EQ(blank.addressFocusRequest(), 1);

    QSignalSpy addressSpy(&blank, &BrowserTab::addressTextChanged);
    blank.setEditingAddress(true);
    blank.setAddressText("typed");
    blank.submit("   ");
    EXPECT_TRUE(blank.isEditingAddress());
    EXPECT_EQ(blank.addressText(), "typed");
    blank.setAddressText("typed"); // an equal value notifies nobody
    EXPECT_EQ(addressSpy.count(), 1);

    blank.submit("example.invalid");
    EXPECT_FALSE(blank.isEditingAddress());
    EXPECT_EQ(blank.addressText(), "https://example.invalid");
    EXPECT_EQ(blank.url(), QUrl("https://example.invalid"));

    WebTab withUrl(QUrl("http://127.0.0.1:9/x"));
    EXPECT_EQ(withUrl.addressFocusRequest(), 0);
    EXPECT_EQ(withUrl.addressText(), "http://127.0.0.1:9/x");
    EXPECT_EQ(withUrl.url(), QUrl("http://127.0.0.1:9/x"));

    // A password in the address is used, but neither shown nor kept in the
    // window's saved tabs.
    const auto withPassword = BrowserTab::make(QUrl("http://ann:secret@127.0.0.1:9/x"));
    EXPECT_EQ(withPassword->url().password(), "secret");
    EXPECT_EQ(withPassword->addressText(), "http://ann@127.0.0.1:9/x");
    EXPECT_EQ(WorkspaceTab::browser(withPassword).sessionToken(), "web:http://ann@127.0.0.1:9/x");
}

// The saved tabs keep a huge address only as far as it stays sane: its
// fragment goes first, then its query, and a huge path is not kept at all.
TEST(BrowserTab, SavedTabsKeepNoHugeAddress) {
    const QString huge(1 << 20, u'x');
    const struct {
        QString address;
        std::optional<QString> saved;
    } cases[] = {
        {"https://ann:pw@example.com/p?q=1#f", "https://ann@example.com/p?q=1#f"},
        {"https://example.com/p?q=1#" + huge, "https://example.com/p?q=1"},
        {"https://example.com/p?q=" + huge + "#" + huge, "https://example.com/p"},
        {"https://example.com/" + huge, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.left(40).toStdString());
        EXPECT_EQ(BrowserTab::savedAddress(QUrl(c.address)), c.saved);
        const QString shown = BrowserTab::shownAddress(BrowserTab::addressOf(QUrl(c.address)));
        EXPECT_LE(shown.size(), 4096);
        EXPECT_TRUE(BrowserTab::addressOf(QUrl(c.address)).startsWith(shown.chopped(1)));
    }
}

TEST(BrowserTab, MirrorsNavigationAndRefusesUngesturedWindows) {
    test::PageServer server;
    server.pages["/one"] = "<title>One</title><p>first</p>";
    server.pages["/notitle"] = "<p>no title here</p>";
    server.pages["/opener"] =
        "<title>Opener</title><script>window.open('/popup');"
        "setTimeout(function(){ location.href = '/done'; }, 300);</script>";
    server.pages["/done"] = "<title>Done</title>";
    server.pages["/popup"] = "<title>Popup</title>";

    WebTab tab;
    ASSERT_TRUE(loadAndWait(tab, server.url("/one")));
    EXPECT_EQ(tab.title(), "One");
    EXPECT_FALSE(tab.isLoading());
    EXPECT_DOUBLE_EQ(tab.progress(), 1.0);
    EXPECT_FALSE(tab.canGoBack());
    EXPECT_TRUE(tab.errorMessage().isEmpty());

    // A page without a title is named after its host, not after the page
    // before it.
    const QString host = "127.0.0.1:" + QString::number(server.url("/").port());
    ASSERT_TRUE(loadAndWait(tab, server.url("/notitle")));
    EXPECT_EQ(tab.title(), host);
    EXPECT_TRUE(tab.canGoBack());
    EXPECT_EQ(tab.url(), server.url("/notitle"));
    // So it is when its address grows past the longest title: the engine
    // names the page after the address shortened.
    tab.page()->runJavaScript("location.hash = 'x'.repeat(5000)");
    ASSERT_TRUE(test::waitFor([&] { return tab.url().fragment().size() == 5000; }, 30000));
    ASSERT_TRUE(test::waitFor([&] { return tab.page()->title().size() >= 4096; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::waitFor([&] { return tab.title() == host; }, 30000)) << tab.title().left(40).toStdString();

    tab.load(server.url("/opener"));
    ASSERT_TRUE(test::waitFor([&] { return tab.title() == "Done"; }, 30000));
    EXPECT_FALSE(server.requested.contains("/popup"));

    // A server that hangs up without answering: the failure is reported,
    // and the next good load clears it.
    QTcpServer hangUp;
    hangUp.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&hangUp, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = hangUp.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    ASSERT_TRUE(test::waitFor([&] { return !tab.isLoading(); }, 30000));
    tab.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(hangUp.serverPort())));
    EXPECT_TRUE(test::waitFor([&] { return !tab.errorMessage().isEmpty() && !tab.isLoading(); }, 30000));
    ASSERT_TRUE(loadAndWait(tab, server.url("/one")));
    EXPECT_TRUE(tab.errorMessage().isEmpty());
}

// A new tab on a page without a title names it after where it came from,
// never "New Tab", and takes the page's own title once it has one.
TEST(BrowserTab, NamesAPageWithoutATitleAfterWhereItCameFrom) {
    test::PageServer server;
    server.pages["/plain"] = "<p>no title here</p>";
    server.pages["/later"] = "<p>soon</p><script>setTimeout(() => { document.title = 'Named Later'; }, 300)</script>";
    const QString host = "127.0.0.1:" + QString::number(server.url("/").port());
    QTemporaryDir folder;
    const QString file = folder.path() + "/plain page.html";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("<p>a file without a title</p>");
    written.close();
    const struct {
        QUrl url;
        QString first; // the title once the page has loaded
        QString last;  // and after its scripts ran
    } cases[] = {
        {server.url("/plain"), host, host},
        {server.url("/later"), host, "Named Later"},
        // The engine names a file page after the file, as its address ends.
        {QUrl::fromLocalFile(file), "plain page.html", "plain page.html"},
        {QUrl("data:text/html,<p>inline</p>"), "data:text/html,<p>inline</p>", "data:text/html,<p>inline</p>"},
        {QUrl("http://localhost:" + QString::number(server.url("/").port()) + "/plain"),
         "localhost:" + QString::number(server.url("/").port()), "localhost:" + QString::number(server.url("/").port())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        WebTab tab(c.url);
        ASSERT_TRUE(test::waitFor([&] { return !tab.isLoading() && tab.progress() == 1.0; }, 30000));
        EXPECT_TRUE(tab.errorMessage().isEmpty()) << tab.errorMessage().toStdString();
        if (c.first != c.last) {
            EXPECT_EQ(tab.title(), c.first);
        }
        EXPECT_TRUE(test::waitFor([&] { return tab.title() == c.last; }, 30000)) << tab.title().toStdString();
    }
}

// A server that takes the request and stops answering: the load ends as
// timed out instead of going on for ever, and the next load clears that.
TEST(BrowserTab, StopsALoadThatGetsNoAnswer) {
    test::PageServer server;
    server.stall(QStringLiteral("/slow"));
    server.pages[QStringLiteral("/ok")] = "<title>Fine</title><p>fine";
    WebTab tab(std::nullopt);
    tab.setRequestTimeout(std::chrono::seconds(1));
    QSignalSpy ended(tab.webView(), &QWebEnginePage::loadFinished);
    tab.load(server.url(QStringLiteral("/slow")));
    EXPECT_TRUE(test::waitFor([&] { return !tab.errorMessage().isEmpty() && !tab.isLoading(); }, 30000));
    EXPECT_EQ(tab.errorMessage(), QStringLiteral("The request timed out."));
    EXPECT_TRUE(server.requested.contains(QStringLiteral("/slow")));
    // The engine's own word that the load stopped comes later; the next
    // load's wait must not take it for its own.
    EXPECT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }, 30000));

    tab.setRequestTimeout(std::chrono::seconds(60));
    EXPECT_TRUE(loadAndWait(tab, server.url(QStringLiteral("/ok"))));
    EXPECT_TRUE(test::waitFor([&] { return !tab.isLoading(); }, 30000));
    EXPECT_TRUE(tab.errorMessage().isEmpty());
    EXPECT_EQ(tab.title(), QStringLiteral("Fine"));
}

// The engine reports the end of a stopped load a little after the stop. A
// load asked for in between, in the same turn as a time-out or a stop by
// hand, is the tab's current one: it reads as loading while its server
// stalls, and ends as its own page.
TEST(BrowserTab, KeepsALoadAskedForRightAfterAStop) {
    for (const bool byHand : {false, true}) {
        for (const bool stalls : {true, false}) {
            SCOPED_TRACE(std::string(byHand ? "by hand" : "timed out") + (stalls ? ", stalling" : ", served"));
            test::PageServer server;
            server.stall(QStringLiteral("/slow"));
            if (stalls)
                server.stall(QStringLiteral("/next"));
            else
                server.pages[QStringLiteral("/next")] = "<title>Next</title>next";
            WebTab tab;
            const auto next = [&] { tab.load(server.url(QStringLiteral("/next"))); };
            if (!byHand) {
                tab.setRequestTimeout(std::chrono::seconds(1));
                QObject::connect(&tab, &BrowserTab::isLoadingChanged, &tab, [&] {
                    if (tab.isLoading() || tab.errorMessage().isEmpty())
                        return;
                    tab.setRequestTimeout(std::chrono::seconds(60));
                    next();
                });
            }
            tab.load(server.url(QStringLiteral("/slow")));
            // Timed out, the tab may already have moved on to the next page
            // by the time a loaded machine gets round to looking.
            ASSERT_TRUE(test::waitFor(
                [&] {
                    const QString path = tab.webView()->url().path();
                    return path == "/slow" || (!byHand && path == "/next");
                },
                30000));
            if (byHand) {
                tab.triggerAction(BrowserTab::Action::stop);
                next();
            }
            if (stalls) {
                ASSERT_TRUE(test::waitFor([&] { return tab.webView()->url().path() == "/next"; }, 30000));
                EXPECT_TRUE(tab.isLoading());
            } else {
                EXPECT_TRUE(test::waitFor([&] { return tab.title() == "Next" && !tab.isLoading(); }, 30000));
            }
            EXPECT_TRUE(tab.errorMessage().isEmpty());
        }
    }
}

TEST(BrowserTab, CapturesConsoleMessagesAcrossNavigation) {
    test::PageServer server;
    server.pages["/log"] = R"(<title>Log</title>
<img src="/missing.png">
<script>
console.log('a', 1, {b: 2});
var e = new Error('boom'); console.error(e);
console.warn('x'.repeat(5000));
console.assert(false, 'not recorded'); console.trace('not recorded'); console.table([1]);
window.webkit.messageHandlers.kestroConsole.postMessage({level: 5, text: 'posted'});
window.webkit.messageHandlers.kestroConsole.postMessage({level: 'info', text: 7});
Promise.reject(42);
setTimeout(function () { console.info('end'); }, 50);
</script>
<script src="/thrower.js"></script>)";
    server.pages["/thrower.js"] = "throw new Error('x');";
    server.pages["/next"] = "<title>Next</title><script>console.debug('after')</script>";

    WebTab tab;
    tab.load(server.url("/log"));
    ASSERT_TRUE(test::waitFor([&] { return consoleTexts(tab).contains("info|end"); }, 30000))
        << consoleTexts(tab).join("\n").toStdString();
    const QStringList texts = consoleTexts(tab);
    EXPECT_TRUE(texts.contains("log|a 1 {\"b\":2}"));
    EXPECT_TRUE(texts.contains("log|posted"));
    EXPECT_FALSE(texts.join("\n").contains("not recorded"));
    // Once: the engine's own report of it is not a second entry.
    EXPECT_EQ(texts.count("error|Unhandled promise rejection: 42"), 1) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.contains("error|Failed to load img " + server.url("/missing.png").toString()));
    bool sawBoom = false, sawUncaught = false, sawLong = false;
    for (const QString& t : texts) {
        sawBoom |= t.startsWith("error|Error: boom\n");
        sawUncaught |= t.startsWith("error|Uncaught Error: x\n")
            && t.endsWith(" (" + server.url("/thrower.js").toString() + ":1:1)");
        sawLong |= t.startsWith("warn|") && t.size() == 5 + 4000;
    }
    EXPECT_TRUE(sawBoom);
    EXPECT_TRUE(sawUncaught);
    EXPECT_TRUE(sawLong);

    const qsizetype before = tab.console()->entries().size();
    ASSERT_TRUE(loadAndWait(tab, server.url("/next")));
    ASSERT_TRUE(test::waitFor([&] { return consoleTexts(tab).contains("debug|after"); }, 10000));
    EXPECT_EQ(tab.console()->entries().size(), before + 1);
}

TEST(BrowserConsole, KeepsTheNewest300AndCheckedBodies) {
    BrowserConsole console;
    for (int i = 0; i < 350; ++i)
        console.append("log", QString::number(i));
    ASSERT_EQ(console.entries().size(), 300);
    EXPECT_EQ(console.entries().first().text, "50");
    EXPECT_EQ(console.entries().last().text, "349");

    console.clear();
    console.receive(QVariantMap{{"level", 5}, {"text", "t"}});
    console.receive(QVariantMap{{"level", "warn"}, {"text", 5}});
    console.receive(QVariant("not a dictionary"));
    EXPECT_FALSE(console.receiveConsoleMessage("plain page output"));
    ASSERT_EQ(console.entries().size(), 1);
    EXPECT_EQ(console.entries().first().level, "log");
}

TEST(BrowserProfile, FilePagesReadTheProjectOrOnlyThemselves) {
    test::TempHome home;
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'/>";
    home.write("project/site/index.html",
               "<html><head><link rel=stylesheet href=style.css></head>"
               "<body><img id=own src=img/dot.svg><img id=beside src=../assets/dot.svg>"
               "<img id=outside src=../../outside.svg></body></html>");
    home.write("project/site/style.css", "body { color: rgb(1, 2, 3); }");
    home.write("project/site/img/dot.svg", svg);
    home.write("project/assets/dot.svg", svg);
    home.write("outside.svg", svg);
    home.write("secret.txt", "secret");
    home.write("elsewhere/page.html", "<img id=sibling src=dot.svg>");
    home.write("elsewhere/dot.svg", svg);
    const QString project = home.file("project");
    BrowserProfile::confineFilesTo(project);

    const auto file = [&](const QString& path) { return QUrl::fromLocalFile(home.file(path)); };
    struct Case {
        const char* page;
        const char* resource;
        bool allowed;
    };
    const Case cases[] = {
        {"project/site/index.html", "project/site/img/dot.svg", true},
        {"project/site/index.html", "project/assets/dot.svg", true},
        {"project/site/index.html", "project/site/../../secret.txt", false},
        {"project/site/index.html", "project-other/x", false},
        {"elsewhere/page.html", "elsewhere/page.html", true},
        {"elsewhere/page.html", "elsewhere/dot.svg", false},
        {"elsewhere/page.html", "secret.txt", false},
        {"project/", "project/site/style.css", false},
        {"project", "project/site/style.css", false},
        {"", "secret.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserProfile::allowsSubresource(file(c.page), file(c.resource), project), c.allowed)
            << c.page << " " << c.resource;
    EXPECT_FALSE(BrowserProfile::allowsSubresource(QUrl("file:///"), file("secret.txt"), project));
    EXPECT_TRUE(BrowserProfile::allowsSubresource(QUrl("https://example.com/"), file("secret.txt"), project));

    // In the engine: a page of the project reads the project, a listing
    // and a page elsewhere read nothing else.
    const auto fetched = [&](BrowserTab& tab, const QString& path) {
        tab.console()->clear();
        tab.webView()->runJavaScript("fetch('" + file(path).toString() +
                                     "').then(r => r.text()).then(t => console.log('read ' + t), "
                                     "e => console.log('refused'))");
        const auto answer = [&] {
            const QStringList t = consoleTexts(tab).filter(QRegularExpression("^log\\|(refused|read )"));
            return t.value(0);
        };
        test::waitFor([&] { return !answer().isEmpty(); }, 20000);
        return answer();
    };
    WebTab tab;
    ASSERT_TRUE(loadAndWait(tab, file("project/site/index.html")));
    ASSERT_TRUE(test::waitFor([&] {
        return evaluate(tab, "[...document.images].every(i => i.complete)").toBool();
    }, 20000));
    EXPECT_EQ(evaluate(tab, "getComputedStyle(document.body).color").toString(), "rgb(1, 2, 3)");
    EXPECT_EQ(evaluate(tab, "document.getElementById('own').naturalWidth").toInt(), 7);
    EXPECT_EQ(evaluate(tab, "document.getElementById('beside').naturalWidth").toInt(), 7);
    EXPECT_EQ(evaluate(tab, "document.getElementById('outside').naturalWidth").toInt(), 0);
    EXPECT_EQ(fetched(tab, "secret.txt"), "log|refused");

    for (const QUrl& listing : {QUrl("file:///"), file("project/")}) {
        ASSERT_TRUE(loadAndWait(tab, listing));
        EXPECT_EQ(fetched(tab, "project/site/style.css"), "log|refused") << listing.toString().toStdString();
        EXPECT_EQ(fetched(tab, "secret.txt"), "log|refused") << listing.toString().toStdString();
    }
    ASSERT_TRUE(loadAndWait(tab, file("secret.txt")));
    EXPECT_EQ(fetched(tab, "elsewhere/dot.svg"), "log|refused");
    BrowserProfile::confineFilesTo(QString());
}

// The engine has no feature switches: one log line for the whole session,
// however many tabs it opens (in a process of its own, so no earlier tab
// has spent the line).
TEST(BrowserTab, DISABLED_OpensSeveralTabs) {
    WebTab first;
    WebTab second(QUrl("about:blank"));
    WebTab third;
    EXPECT_TRUE(WebKitTuning::apply(nullptr).isEmpty());
}

TEST(BrowserTab, SaysOnceThatTheEngineHasNoFeatureSwitches) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "com.quillmoor.kestro.WebKitTuning.info=true");
    const auto child = test::startSelf("BrowserTab.DISABLED_OpensSeveralTabs", env);
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitCode(), 0);
    const QByteArray err = child->readAllStandardError();
    EXPECT_EQ(err.count("WKPreferences feature SPI unavailable; using WebKit defaults"), 1) << err.constData();
}
