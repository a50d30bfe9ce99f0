/*
 * Runs scripts in real web pages through the browser controller and checks what comes back: the
 * value as text, a thrown error, a compile failure or a page that went away. A fixture builds a
 * workspace, a local page server and the controller, and a test must open a page before it runs a
 * script. Calls that should be interrupted are started first and awaited only after the page has
 * been changed or closed. The last test leaves the fixture out and reads the raw console message
 * from a page without the tab's own scripts.
 */
#include "app/AnsweringWorkspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "browser/BrowserConsole.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/PageScript.h"
#include "browser/PageServer.h"
#include "app/WorkspaceTab.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The order of the fields matters: the workspace is built from the project's environment, the host
// from the workspace and the controller from the host. They are destroyed in reverse, so the tab
// is let go first.
struct PageFixture {
    test::AnsweringWorkspace project;
    Workspace workspace{false, project.environment()};
    WorkspaceBrowserHost host{workspace};
    BrowserController controller{host};
    test::PageServer pages;
    std::shared_ptr<BrowserTab> tab;

    PageFixture() {
        pages.pages["/plain"] = "<title>Plain</title><p id=x>x</p>";
        pages.pages["/other"] = "<title>Other</title>";
        // This policy forbids inline and evaluated scripts, so it shows whether the controller's
        // scripts run regardless of what the page allows.
        pages.pages["/strict"] =
            "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\"><title>Strict</title>";
    }
    void open(const QString& path) {
        BrowserTab* opened = workspace.openTabs().openBrowserTab(pages.url(path));
        // Not loading is no proof by itself, as it may also hold before the load has begun; the
        // title has to have changed too. Pages served here therefore need a title other than "New
        // Tab". A failure returns from open() only and leaves `tab` empty.
        ASSERT_TRUE(test::waitFor([&] { return !opened->isLoading() && opened->title() != "New Tab"; }, 30000));
        tab = workspace.openTabs().tab(opened->id())->sharedBrowser();
    }
    ScriptResult run(const QString& script, const QByteArray& arguments = "{}", const QByteArray& extra = "{}",
                     bool prelude = false) {
        // Blocks until the coroutine is done while the event loop keeps running, which the page
        // needs to deliver its answer. Both JSON texts should be objects, as anything else turns
        // into an empty one.
        return QCoro::waitFor(controller.call(script, tab, ToolArguments(QJsonDocument::fromJson(arguments).object()),
                                              QJsonDocument::fromJson(extra).object(), prelude));
    }
    // The outcome as one text: the value, or the agent's message.
    QString outcome(const QString& script) {
        const ScriptResult r = run(script);
        return r.ok() ? r.text : "error: " + r.message();
    }
};

} // namespace

TEST(PageScript, TurnsResultsIntoText) {
    PageFixture f;
    f.open("/plain");
    const QString unsendable = "error: The result can\u2019t be sent back; return plain data (or JSON.stringify it).";
    // A string at the top comes back bare, while one inside an array or object keeps its JSON
    // quotes. Functions are refused even as a member, where JSON.stringify would silently leave
    // them out; cycles and BigInts are refused as well.
    const std::pair<QString, QString> cases[] = {
        {"return undefined", "null"},
        {"", "null"},
        {"return null", "null"},
        {"return 'hi'", "hi"},
        {"return true", "true"},
        {"return 3", "3"},
        {"return 0.5", "0.5"},
        {"return 1e21", "1e+21"},
        {"return [1, 'a', null]", "[1,\"a\",null]"},
        {"return {a: {b: [2]}}", "{\"a\":{\"b\":[2]}}"},
        {"return await Promise.resolve(7)", "7"},
        {"return document.getElementById('x').textContent", "x"},
        {"throw new Error('boom')", "error: Page script error: Error: boom"},
        {"return Promise.reject(new TypeError('bad'))", "error: Page script error: TypeError: bad"},
        {"throw 'plain'", "error: Page script error: plain"},
        {"return document.body", unsendable},
        {"return {f: function () {}}", unsendable},
        {"return () => 1", unsendable},
        {"return [1n]", unsendable},
        {"var o = {}; o.o = o; return o", unsendable},
        {"return window", unsendable},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(f.outcome(script), expected) << script.toStdString();

    // Named arguments: the prelude's ref and selector, then the extras.
    EXPECT_EQ(f.run("return [ref, selector, a + b]", "{\"ref\":\"e1\"}", "{\"a\":1,\"b\":2}", true).text,
              "[\"e1\",null,3]");
    // The argument is passed but the prelude is off, so the name does not exist in the script.
    // typeof reports that as text, where reading `ref` directly would throw.
    EXPECT_EQ(f.run("return typeof ref", "{\"ref\":\"e1\"}").text, "undefined");

    // A script that does not compile is told apart from a SyntaxError thrown
    // while running.
    const ScriptResult thrown = f.run("return JSON.parse('{')");
    // Both failures are SyntaxErrors, so the status is what separates them. `text` holds the bare
    // error, and message() puts "Page script error: " in front.
    EXPECT_EQ(thrown.status, ScriptResult::Status::thrown);
    EXPECT_TRUE(thrown.text.startsWith("SyntaxError: ")) << thrown.text.toStdString();
    const ScriptResult broken = f.run("return (");
    EXPECT_EQ(broken.status, ScriptResult::Status::notCompiled);
    EXPECT_TRUE(broken.message().startsWith("Page script error: SyntaxError: ")) << broken.text.toStdString();

    // The page cannot take the posting channel over.
    EXPECT_EQ(f.outcome("window.__kestroPost = function () {}; console.debug = function () {}; return 1"), "1");
    // The document is still the one whose functions the call before replaced, so this shows that
    // the change does not break later calls either.
    EXPECT_EQ(f.outcome("return 2"), "2");
}

TEST(PageScript, PageChangesAndClosedTabs) {
    PageFixture f;
    f.open("/strict");
    EXPECT_EQ(f.outcome("return document.title"), "Strict");

    // A fragment change keeps the document and the call.
    auto fragment = f.controller.call(
        "await new Promise(r => addEventListener('hashchange', r)); return location.hash", f.tab, {});
    // The call has been started but not awaited, because its event comes only from this line;
    // waiting for it first would never end.
    f.tab->webView()->runJavaScript("location.hash = 'next'");
    const ScriptResult kept = QCoro::waitFor(fragment);
    EXPECT_EQ(kept.text, "#next");

    // A navigation ends the document: the call fails.
    auto navigated = f.controller.call("await new Promise(() => {})", f.tab, {});
    // The promise never settles, so only the navigation can end this call.
    f.tab->load(f.pages.url("/other"));
    EXPECT_EQ(QCoro::waitFor(navigated).message(), "The page changed before the script finished.");

    // A tab closed during a call fails it.
    ASSERT_TRUE(test::waitFor([&] { return !f.tab->isLoading(); }, 30000));
    // Started after the new page has finished loading, so the close below is what ends the call
    // and not the navigation before it.
    auto closed = f.controller.call("await new Promise(() => {})", f.tab, {});
    f.workspace.openTabs().close(*f.workspace.openTabs().tab(f.tab->id()));
    // A closed tab has no status of its own; it is reported as a changed page.
    EXPECT_EQ(QCoro::waitFor(closed).status, ScriptResult::Status::pageChanged);
}

namespace {

// A page with none of the tab's scripts: what its console is handed.
class BarePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList messages;

protected:
    // Records the text of each message in order and ignores its level, line and source.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        messages << message;
    }
};

} // namespace

// Where the posting channel the console hook fixes is missing, the script
// itself cuts what it sends out of the page, and says so.
TEST(PageScript, AScriptCutsItsOwnOutcomeWithoutTheHook) {
    BarePage page;
    // Loading is asynchronous, so the title is awaited before the script is run.
    page.setHtml("<title>Bare</title>", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(test::waitFor([&] { return page.title() == "Bare"; }, 30000));
    page.runJavaScript(PageScriptCall::wrapper("cut", "return 'a'.repeat(2e6)", {}));
    ASSERT_TRUE(test::waitFor([&] { return !page.messages.isEmpty(); }, 30000));
    // A reference into the list, valid as long as no further message is added; nothing after this
    // point runs the event loop.
    const QString& posted = page.messages.last();
    // The 1024 leaves room for what surrounds the value in the message, such as the id and the cut
    // flag.
    ASSERT_LE(posted.size(), BrowserConsole::kLongestResult + 1024);
    const std::optional<QByteArray> json = BrowserConsole::scriptResult(posted);
    ASSERT_TRUE(json);
    const QJsonObject outcome = QJsonDocument::fromJson(*json).object();
    EXPECT_EQ(outcome.value("id").toString(), "cut");
    // The script returns two million characters, and exactly the longest allowed part of them must
    // be left, with `cut` telling the receiver that the value is incomplete.
    EXPECT_EQ(outcome.value("value").toString().size(), BrowserConsole::kLongestResult);
    EXPECT_TRUE(outcome.value("cut").toBool());
}
