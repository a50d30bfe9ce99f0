#include "BrowserControllerFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(BrowserController, ReadsArgumentsLeniently) {
    const ToolArguments a(object(R"({"s":"x","empty":"","n":42,"f":1.5,"t":true,"no":false,"null":null,
        "list":[1],"obj":{},"yes":"YES","True":"True","one":"1","noText":"no","zero":"0","two":2,
        "fifteen":"15","spaced":" 15","suffix":"15a","hex":"0x10","inf":"inf","nan":"NaN","exp":"1e3"})"));
    // string
    EXPECT_EQ(a.string("s"), "x");
    EXPECT_EQ(a.string("empty"), std::nullopt);
    EXPECT_EQ(a.string("n"), "42");
    EXPECT_EQ(a.string("f"), "1.5");
    EXPECT_EQ(a.string("t"), "1");
    EXPECT_EQ(a.string("no"), "0");
    for (const char* absent : {"null", "list", "obj", "missing"})
        EXPECT_EQ(a.string(absent), std::nullopt) << absent;
    // boolean
    const std::pair<const char*, std::optional<bool>> booleans[] = {
        {"t", true},       {"no", false},    {"yes", true},   {"True", true},     {"one", true},
        {"noText", false}, {"zero", false},  {"empty", false}, {"two", true},     {"null", std::nullopt},
        {"list", std::nullopt}, {"missing", std::nullopt},
    };
    for (const auto& [key, expected] : booleans)
        EXPECT_EQ(a.boolean(key), expected) << key;
    // number
    EXPECT_EQ(a.number("fifteen"), 15.0);
    EXPECT_EQ(a.number("spaced"), std::nullopt);
    EXPECT_EQ(a.number("suffix"), std::nullopt);
    EXPECT_EQ(a.number("t"), 1.0);
    EXPECT_EQ(a.number("hex"), 16.0);
    EXPECT_EQ(a.number("exp"), 1000.0);
    EXPECT_TRUE(std::isinf(*a.number("inf")));
    EXPECT_TRUE(std::isnan(*a.number("nan")));
    EXPECT_EQ(a.finiteNumber("nan"), std::nullopt);
    EXPECT_EQ(a.finiteNumber("inf"), std::nullopt);
    EXPECT_EQ(a.number("obj"), std::nullopt);
}

TEST(BrowserController, TurnsTextIntoAddresses) {
    test::TempHome home;
    const QString search = "https://www.google.com/search?q=";
    const std::pair<QString, QString> cases[] = {
        {"localhost:3000", "http://localhost:3000"},
        {"  https://example.com/x \n", "https://example.com/x"},
        {"~/site/index.html", QUrl::fromLocalFile(home.path() + "/site/index.html").toString()},
        {"/tmp/a b.html", "file:///tmp/a%20b.html"},
        {"about:blank", "about:blank"},
        {"data:text/html,hi", "data:text/html,hi"},
        {"data:text/html,<h1>x y</h1>", "data:text/html,%3Ch1%3Ex%20y%3C/h1%3E"},
        {"http://127.0.0.1:8000/a b?q=\"<x>\"", "http://127.0.0.1:8000/a%20b?q=%22%3Cx%3E%22"},
        {"example.com", "https://example.com"},
        {"javascript:alert(1)", search + "javascript%3Aalert%281%29"},
        // The address bar keeps any "://" text; here only web addresses pass.
        {"javascript:///%0Aalert(1)", search + "javascript%3A%2F%2F%2F%250Aalert%281%29"},
        {"chrome://settings", search + "chrome%3A%2F%2Fsettings"},
    };
    for (const auto& [input, expected] : cases) {
        const auto url = BrowserController::url(input);
        ASSERT_TRUE(url.ok()) << input.toStdString();
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), expected) << input.toStdString();
    }
    EXPECT_EQ(BrowserController::url("   ").error(), "Couldn\u2019t make a URL out of    ");
}

TEST(BrowserController, PicksTheTargetTab) {
    Fixture f;
    // No browser tab at all.
    EXPECT_EQ(f.call("close"), "error: No browser tab is open in this project. Use open to load a page.");
    EXPECT_EQ(f.controller.lastTargetID(), std::nullopt);

    BrowserTab* a = f.openLoaded("/a");
    BrowserTab* b = f.openLoaded("/b");
    const auto pick = [&](const QByteArray& arguments) -> QString {
        const auto picked = f.controller.target(ToolArguments(object(arguments)));
        return picked ? (*picked)->title() : "error: " + picked.error();
    };
    const QString aShort = f.shortID(a);
    const QByteArray upperPrefix = "{\"tab\":\"" + aShort.left(4).toUpper().toUtf8() + "\"}";
    EXPECT_EQ(pick(upperPrefix), "Page A");
    EXPECT_EQ(pick("{\"tab\":\"" + f.id(a).toUtf8() + "\"}"), "Page A");
    EXPECT_EQ(pick("{\"tab\":\"" + f.id(a).toLower().toUtf8() + "\"}"), "Page A");
    EXPECT_EQ(pick("{\"tab\":\"\"}"), "Page B");  // empty: the visible tab
    EXPECT_EQ(pick("{\"tab\":\"ZZ\"}"), "error: No browser tab zz. Use tabs to see the open ones.");
    EXPECT_EQ(f.controller.lastTargetID(), b->id());
    // Blank tabs until one shares a first character with tab A, and one
    // whose short id begins with two digits (its prefix sent as a number).
    BrowserTab* twin = nullptr;
    BrowserTab* numeric = nullptr;
    for (int i = 0; i < 400 && !(twin && numeric); ++i) {
        BrowserTab* tab = f.workspace.openTabs().openBrowserTab(QUrl("about:blank"));
        const QString s = f.shortID(tab);
        if (!twin && s.front() == aShort.front())
            twin = tab;
        else if (!numeric && s.at(0) > u'0' && s.at(0) <= u'9' && s.at(1).isDigit()
                 && !f.id(a).startsWith(s.left(2)) && !f.id(b).startsWith(s.left(2))
                 && !(twin && f.id(twin).startsWith(s.left(2))))
            numeric = tab;
        else
            f.workspace.openTabs().close(*f.workspace.openTabs().tab(tab->id()));
    }
    ASSERT_TRUE(twin && numeric);
    EXPECT_EQ(pick("{\"tab\":\"" + aShort.left(1).toUtf8() + "\"}"), "Page A");
    const auto byNumber = f.controller.target(ToolArguments(object("{\"tab\":" + f.shortID(numeric).left(2).toUtf8() + "}")));
    ASSERT_TRUE(byNumber.ok());
    EXPECT_EQ((*byNumber)->id(), numeric->id());
    f.workspace.openTabs().close(*f.workspace.openTabs().tab(twin->id()));
    f.workspace.openTabs().close(*f.workspace.openTabs().tab(numeric->id()));

    // An editor document active, no browser tab in the split, the last
    // target closed: the last browser tab of the strip.
    f.workspace.openFile(f.project.file("notes.txt"));
    ASSERT_TRUE(f.workspace.openTabs().activeTab()->isDocument());
    EXPECT_EQ(pick("{}"), "Page B");
    EXPECT_EQ(f.controller.lastTargetID(), b->id());
}

TEST(BrowserController, TabTools) {
    Fixture f;
    EXPECT_EQ(f.call("tabs"), "No browser tabs open. Use open to load a page.");
    EXPECT_EQ(f.call("Tabs"), "error: Unknown tool Tabs");
    EXPECT_EQ(f.call("open"), "error: Pass a url.");
    EXPECT_EQ(f.call("open", "{\"url\":\"   \"}"), "error: Couldn\u2019t make a URL out of    ");
    EXPECT_EQ(f.call("navigate", "{\"url\":\"x\"}"),
              "error: No browser tab is open in this project. Use open to load a page.");

    // open: a new active tab right after the active one, loaded.
    const QString opened = f.call("open", "{\"url\":\"" + f.pages.url("/a").toString().toUtf8() + "\"}");
    ASSERT_EQ(f.controller.browsers().size(), 1);
    BrowserTab* a = f.controller.browsers().first().get();
    EXPECT_EQ(opened, "Opened tab " + f.shortID(a) + ": Page A \u2014 " + f.pages.url("/a").toString());
    EXPECT_EQ(f.workspace.openTabs().activeTabID(), a->id());
    EXPECT_EQ(f.controller.lastTargetID(), a->id());

    // newTab false (as the string "no") with no match for "tab" still opens a new tab.
    const QString b = f.call("open", "{\"url\":\"" + f.pages.url("/b").toString().toUtf8()
                                         + "\",\"newTab\":\"no\",\"tab\":\"zzz\",\"timeout\":\"nan\"}");
    EXPECT_TRUE(b.startsWith("Opened tab ")) << b.toStdString();
    EXPECT_EQ(f.titles(), (QStringList{"Page A", "Page B"}));
    BrowserTab* tabB = f.controller.browsers().last().get();

    // newTab "false" reuses the target tab.
    f.call("open", "{\"url\":\"" + f.pages.url("/c").toString().toUtf8() + "\",\"newTab\":\"false\",\"tab\":\""
                       + f.shortID(a).toUtf8() + "\"}");
    EXPECT_EQ(f.titles(), (QStringList{"Page C", "Page B"}));
    EXPECT_EQ(f.workspace.openTabs().activeTabID(), tabB->id());

    // tabs: markers on the active, default-target line only.
    EXPECT_EQ(f.call("tabs"), f.shortID(a) + "  Page C \u2014 " + f.pages.url("/c").toString() + "\n"
                                  + f.shortID(tabB) + "  Page B \u2014 " + f.pages.url("/b").toString()
                                  + " [active, default target]");
    EXPECT_EQ(f.controller.lastTargetID(), tabB->id());

    // navigate
    const QByteArray onA = "\"tab\":\"" + f.shortID(a).toUtf8() + "\"";
    EXPECT_EQ(f.call("navigate", "{" + onA + "}"), "error: Pass a url, or back, forward or reload: true.");
    EXPECT_EQ(f.controller.lastTargetID(), a->id());
    EXPECT_EQ(f.call("navigate", "{" + onA + ",\"forward\":true}"), "error: Nothing to go forward to in this tab.");
    EXPECT_EQ(f.call("navigate", "{" + onA + ",\"back\":true}"),
              "Now at tab " + f.shortID(a) + ": Page A \u2014 " + f.pages.url("/a").toString());
    EXPECT_EQ(f.call("navigate", "{" + onA + ",\"back\":true}"), "error: Nothing to go back to in this tab.");
    EXPECT_EQ(f.call("navigate", "{" + onA + ",\"url\":\"" + f.pages.url("/b").toString().toUtf8() + "\",\"back\":true}"),
              "Now at tab " + f.shortID(a) + ": Page B \u2014 " + f.pages.url("/b").toString());
    EXPECT_EQ(f.call("navigate", "{" + onA + ",\"reload\":\"yes\"}"),
              "Now at tab " + f.shortID(a) + ": Page B \u2014 " + f.pages.url("/b").toString());

    // Without time to wait, the answer still names the page being loaded,
    // never the one being left.
    f.pages.stall("/slow");
    for (const char* timeout : {"0", "-1"}) {
        const QString slow = f.call("navigate", "{" + onA + ",\"timeout\":" + timeout + ",\"url\":\""
                                                    + f.pages.url("/slow").toString().toUtf8() + "\"}");
        EXPECT_TRUE(slow.endsWith(" \u2014 " + f.pages.url("/slow").toString() + " (still loading)"))
            << slow.toStdString();
    }
    f.call("navigate", "{" + onA + ",\"url\":\"" + f.pages.url("/b").toString().toUtf8() + "\"}");

    // A page that fails to load is no tool failure: the summary carries it.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const QString failed = f.call("navigate", "{" + onA + ",\"url\":\"http://127.0.0.1:" + QByteArray::number(port) + "/\"}");
    EXPECT_TRUE(failed.startsWith("Now at tab " + f.shortID(a) + ": ")) << failed.toStdString();
    EXPECT_TRUE(failed.contains(" (failed: ")) << failed.toStdString();
    f.call("navigate", "{" + onA + ",\"back\":true}");

    // close: the picked tab, then the last one; then nothing is left.
    const QString summaryB = BrowserController::summary(*tabB);
    EXPECT_EQ(f.call("close"), "Closed " + summaryB);
    EXPECT_EQ(f.titles(), (QStringList{"Page B"}));
    EXPECT_EQ(f.call("close"), "Closed tab " + f.shortID(a) + ": Page B \u2014 " + f.pages.url("/b").toString());
    EXPECT_EQ(f.call("close"), "error: No browser tab is open in this project. Use open to load a page.");
}

// The browser saves no files: a tab opened on a download says so; a tab with
// a page keeps it, and its address.
TEST(BrowserController, ADownloadLeavesANewTabSayingWhy) {
    Fixture f;
    f.pages.pages["/report.zip"] = "PK";
    f.pages.attach("/report.zip");
    const QByteArray zip = f.pages.url("/report.zip").toString().toUtf8();
    const QString opened = f.call("open", "{\"url\":\"" + zip + "\"}");
    EXPECT_TRUE(opened.endsWith(" (failed: \u201creport.zip\u201d is a download, and this browser doesn\u2019t save "
                                "files. Open it in your default browser to save it.)"))
        << opened.toStdString();
    BrowserTab* a = f.openLoaded("/a");
    EXPECT_EQ(f.call("navigate", "{\"url\":\"" + zip + "\"}"),
              "Now at tab " + f.shortID(a) + ": Page A \u2014 " + f.pages.url("/a").toString());
    EXPECT_TRUE(test::waitFor([&] { return a->url() == f.pages.url("/a"); }, 10000));
    EXPECT_EQ(a->addressText(), f.pages.url("/a").toString());
    EXPECT_TRUE(a->errorMessage().isEmpty());
}

TEST(BrowserController, BackAndForwardGoToTheNextEntryWhateverMadeIt) {
    Fixture f;
    f.pages.pages["/b"] = "<title>Page B</title><a id=go href=/c>to C</a>";
    const auto now = [&](const QString& title, const QString& path) {
        return "Now at tab " + f.shortID(f.controller.browsers().last().get()) + ": " + title + " \u2014 "
               + f.pages.url(path).toString();
    };
    // Pages the agent reached by clicking count as entries of their own.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "a tab opened on the page" : "a tab that came to the page");
        if (fresh) {
            f.call("open", "{\"url\":\"" + f.pages.url("/b").toString().toUtf8() + "\"}");
        } else {
            f.openLoaded("/a");
            f.call("navigate", "{\"url\":\"" + f.pages.url("/b").toString().toUtf8() + "\"}");
        }
        EXPECT_TRUE(f.call("click", R"({"selector":"#go"})").endsWith(now("Page C", "/c")));
        EXPECT_EQ(f.call("navigate", R"({"back":true})"), now("Page B", "/b"));
        EXPECT_EQ(f.call("navigate", R"({"forward":true})"), now("Page C", "/c"));
        EXPECT_EQ(f.call("navigate", R"({"forward":true})"), "error: Nothing to go forward to in this tab.");
    }
}

TEST(BrowserController, WaitsForLoadsWithinTheirLimits) {
    Fixture f;
    BrowserTab* a = f.openLoaded("/a");
    const auto shared = f.controller.browsers().first();
    // A loaded tab without the settle pause: answered before anything waits.
    EXPECT_TRUE(BrowserController::waitForLoad(shared, 10, false).isReady());
    QElapsedTimer timer;
    timer.start();
    auto settled = BrowserController::waitForLoad(shared, 10, true);
    EXPECT_FALSE(settled.isReady());
    QCoro::waitFor(settled);
    EXPECT_GE(timer.elapsed(), 140);  // a coarse timer may fire 5% early

    // A page that never finishes: open with timeout 0 returns after the
    // settle pause, still loading, well before the default limit (15 s);
    // 120 is cut to 30 (not waited for here).
    f.pages.stall("/slow");
    auto opened = f.controller.run("open", object("{\"url\":\"" + f.pages.url("/slow").toString().toUtf8()
                                                  + "\",\"timeout\":0}"));
    ASSERT_TRUE(test::waitFor([&] { return opened.isReady(); }, 12000));
    const QString slow = outcome(QCoro::waitFor(opened));
    EXPECT_TRUE(slow.endsWith(" (still loading)")) << slow.toStdString();
    Q_UNUSED(a);

    // A tab closed while a call waits on it fails the call.
    auto pending = f.controller.run("navigate", object("{\"url\":\"" + f.pages.url("/slow").toString().toUtf8()
                                                        + "\",\"timeout\":20}"));
    f.workspace.openTabs().close(*f.workspace.openTabs().activeTab());
    EXPECT_EQ(outcome(QCoro::waitFor(pending)), "error: That tab is gone.");
    // So does a wait for an element.
    auto waiting = f.controller.run("wait", object(R"({"selector":"#never","timeout":20})"));
    f.workspace.openTabs().close(*f.workspace.openTabs().activeTab());
    EXPECT_EQ(outcome(QCoro::waitFor(waiting)), "error: That tab is gone.");
}

TEST(BrowserController, AnswersRequestLines) {
    Fixture f;
    const auto respond = [&](const QByteArray& line) { return QCoro::waitFor(f.controller.respond(line)); };
    const QByteArray malformed = R"({"content":[{"text":"Malformed request","type":"text"}],"isError":true})";
    for (const QByteArray& line : {QByteArray("{}"), QByteArray("{\"tool\":3}"), QByteArray("not json"),
                                   QByteArray("[\"tabs\"]"), QByteArray("\r")})
        EXPECT_EQ(respond(line), malformed) << line.constData();
    EXPECT_EQ(respond(R"({"tool":"tabs","arguments":[1]})"),
              R"({"content":[{"text":"No browser tabs open. Use open to load a page.","type":"text"}],"isError":false})");
    EXPECT_EQ(respond(R"({"tool":"navigate","arguments":[1]})"),
              R"({"content":[{"text":"No browser tab is open in this project. Use open to load a page.","type":"text"}],"isError":true})");
    // An argument too long to hand to a page is refused before any tab is
    // picked; one at the limit runs.
    const auto evaluating = [](qsizetype length) {
        return R"-({"tool":"evaluate","arguments":{"tab":"1","expression":")-" + QByteArray(length, 'x') + R"("}})";
    };
    EXPECT_EQ(respond(evaluating(ToolCall::kLongestArgument + 1)),
              R"({"content":[{"text":"The expression argument is too long: 1048577 characters, at most 1048576.","type":"text"}],"isError":true})");
    EXPECT_EQ(respond(evaluating(ToolCall::kLongestArgument)),
              R"({"content":[{"text":"No browser tab 1. Use tabs to see the open ones.","type":"text"}],"isError":true})");
}

TEST(BrowserControl, ServesTheProjectsSocket) {
    test::AnsweringWorkspace project;
    Workspace workspace(false, project.environment());
    WorkspaceBrowserHost host(workspace);
    // The host serves nothing.
    BrowserControl::start(host);
    EXPECT_EQ(BrowserControl::server(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Paths::controlFolder()));

    ASSERT_TRUE(BrowserControl::start(project.folder, host).ok());
    const QString socket = ControlSocket::path(project.folder);
    EXPECT_TRUE(QFileInfo::exists(socket));
    std::optional<Expected<QByteArray>> reply;
    std::atomic<bool> done = false;
    std::thread client([&] {
        reply.emplace(ControlSocket::call(socket, R"({"tool":"tabs"})", 20));
        done = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }, 30000));
    client.join();
    EXPECT_EQ(reply->value(),
              R"({"content":[{"text":"No browser tabs open. Use open to load a page.","type":"text"}],"isError":false})");
    BrowserControl::stop();
    EXPECT_FALSE(QFileInfo::exists(socket));

    // A support folder too deep for a socket address: no server, the reason.
    qputenv("XDG_DATA_HOME", QFile::encodeName(project.home.path() + "/" + QString(80, u'd')));
    const Status failed = BrowserControl::start(project.folder, host);
    EXPECT_EQ(failed.error(), "Socket path is too long: " + ControlSocket::path(project.folder));
    EXPECT_EQ(BrowserControl::server(), nullptr);
}

TEST(BrowserControl, WritesTheConfigurationOnlyWhenItChanged) {
    test::TempHome home;
    const QString program = home.write("bin/Kestro", "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QStringList flags = BrowserControl::mcpConfigFlags(program);
    const QString file = BrowserControl::configFile();
    EXPECT_EQ(flags, (QStringList{"--mcp-config", file}));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray text = read.readAll();
    read.close();
    EXPECT_TRUE(text.endsWith("}\n"));
    EXPECT_FALSE(text.endsWith("\n\n"));
    EXPECT_EQ(QJsonDocument::fromJson(text).object(),
              object(R"({"mcpServers":{"kestro":{"args":["--mcp"],"command":")" + program.toUtf8()
                     + R"(","type":"stdio"}}})"));

    // Unchanged: left alone. Changed by hand: replaced.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    QFile(file).open(QIODevice::ReadWrite);
    {
        QFile touch(file);
        touch.open(QIODevice::ReadWrite);
        touch.setFileTime(written, QFileDevice::FileModificationTime);
    }
    BrowserControl::mcpConfigFlags(program);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    home.write(file.mid(home.path().size() + 1), "{}");
    EXPECT_EQ(BrowserControl::mcpConfigFlags(program).size(), 2);
    QFile again(file);
    again.open(QIODevice::ReadOnly);
    EXPECT_EQ(again.readAll(), text);

    // No executable: no flags. An unwritable support folder: no flags.
    EXPECT_TRUE(BrowserControl::mcpConfigFlags(QString()).isEmpty());
    EXPECT_TRUE(BrowserControl::mcpConfigArgument().isEmpty());  // the test runs from no bundle
    if (::geteuid() != 0) {
        QFile::remove(file);
        QFile::setPermissions(Paths::supportFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(BrowserControl::mcpConfigFlags(program).isEmpty());
        QFile::setPermissions(Paths::supportFolder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes
        EXPECT_TRUE(BrowserControl::mcpConfigFlags(program).isEmpty());
    }
}

TEST(BrowserControl, NamesTheHostElseItsOwnExecutable) {
    test::TempHome home;
    const auto makeBundle = [&](const QString& name, const QByteArray& extraKeys) {
        const QString root = home.file(name);
        home.write(name + "/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleExecutable</key><string>Kestro</string>"
                   + extraKeys + "</dict></plist>\n");
        const QString exe = home.write(name + "/Contents/MacOS/Kestro", "#!/bin/sh\n");
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        return root;
    };
    const QString host = makeBundle("Kestro.app", "");
    const QString space = makeBundle("proj.app", "<key>KestroFolder</key><string>/p</string><key>KestroHost</key><string>"
                                                     + host.toUtf8() + "</string>");
    const auto bundle = Bundle::at(space);
    ASSERT_TRUE(bundle.ok()) << bundle.error().toStdString();
    const QString own = space + "/Contents/MacOS/Kestro";
    EXPECT_EQ(BrowserControl::executable(*bundle, own), host + "/Contents/MacOS/Kestro");
    QDir(host).removeRecursively();
    EXPECT_EQ(BrowserControl::executable(*bundle, own), own);
    EXPECT_EQ(BrowserControl::executable(Bundle(), own), QString());

    // A home folder named o'neil: the shell reads the argument back whole.
    const QString quoted = home.file("o'neil");
    qputenv("XDG_DATA_HOME", QFile::encodeName(quoted + "/.local/share"));
    const QStringList flags = BrowserControl::mcpConfigFlags(own);
    ASSERT_EQ(flags.size(), 2);
    QString argument;
    for (const QString& flag : flags)
        argument += u' ' + ShellQuote::quoted(flag);
    const auto echoed = test::run("/bin/sh", {"-c", "printf '%s\\n'" + argument});
    EXPECT_EQ(echoed.out, ("--mcp-config\n" + flags[1] + "\n").toUtf8());
}

