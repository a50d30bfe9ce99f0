// What the browser tools cost the agent: `Kestro --mcp` starts before every
// chat's first turn, and each tool call crosses the MCP server, the control
// socket and the app's main thread. The MCP server runs as a child over its
// standard input and output; the server, a workspace and its pages live
// here. The main figures are printed again at the end beside their targets.
#include "app/Workspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "app/shell/LiveServices.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserController.h"
#include "browser/BrowserConsole.h"
#include "browser/BrowserTab.h"
#include "browser/views/ViewPageCapture.h"

#include "LoadAverage.h"
#include "MainThreadStall.h"
#include "WebBenchEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kestro;
using Clock = std::chrono::steady_clock;

namespace {

const QString kProgram = QStringLiteral(KESTRO_BINARY);
const QByteArray kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
    "\n";

QString g_project;
QByteArray g_nodesPage;
// Short ids of the tabs the screenshots take: a page taller than its view
// and one that fits, both shown in a window, and one in a background tab.
QByteArray g_tallTab, g_fitsTab, g_backgroundTab, g_navigateTab, g_shownNavigateTab;
QByteArray g_smallPages[2];
// The same tabs as the application's objects, and what draws them.
BrowserTab *g_tall = nullptr, *g_background = nullptr, *g_navigating = nullptr, *g_shownNavigating = nullptr;
std::shared_ptr<ViewPageCapture> g_capture;
// Bare web views doing what the tools do, for the ratio: one shown in a
// window like the tall page, one never shown like the background tab.
QWebEngineView *g_bareShown = nullptr, *g_bareHidden = nullptr;
QUrl g_bareTallPage, g_bareBackgroundPage;

// Each figure with its target, printed together after the runs.
struct Figure {
    double value;
    double load;
};
std::map<std::string, Figure> g_figures;

void keep(const std::string& name, double value) { g_figures[name] = {value, loadAverage()}; }

// Spins the event loop until the child has a whole line to read.
QByteArray readLine(QProcess& child) {
    while (!child.canReadLine() && child.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return child.readLine();
}

void start(QProcess& child) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRO_PROJECT"), g_project);
    child.setProcessEnvironment(environment);
    child.start(kProgram, {QStringLiteral("--mcp")});
    child.waitForStarted();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}


// Tool calls answered through the MCP server, each timed from the call to
// the reply; `expect` must be in the reply. `next` gives each call;
// `afterwards`, when given, runs untimed after each reply.
std::vector<double> timeCalls(benchmark::State& state, QProcess& child, const std::function<QByteArray()>& next,
                              const char* expect, const std::function<void()>& afterwards = {}) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const QByteArray call = next();
        const auto began = Clock::now();
        child.write(call);
        const QByteArray reply = readLine(child);
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        if (!reply.contains(expect))
            state.SkipWithError("the call failed");
        if (afterwards)
            afterwards();
    }
    return milliseconds;
}

// Spins the event loop until `done`, or for at most a minute.
void spinUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A script's value in a page, waited for.
QVariant js(QWebEnginePage* page, const QString& code) {
    QVariant value;
    bool answered = false;
    page->runJavaScript(code, [&](const QVariant& v) {
        value = v;
        answered = true;
    });
    spinUntil([&] { return answered; });
    return value;
}

// What a bare view needs before its pixels count: its page at the view's
// size, and two frames drawn after that.
void bareSettle(QWebEngineView* view) {
    const double zoom = view->page()->zoomFactor();
    spinUntil([&] {
        const QVariantList both = js(view->page(), QStringLiteral("[innerWidth, innerHeight]")).toList();
        return both.size() == 2 && std::abs(both[0].toDouble() * zoom - view->width()) <= 1.5
            && std::abs(both[1].toDouble() * zoom - view->height()) <= 1.5;
    });
    js(view->page(), QStringLiteral("window.__frames = 0; requestAnimationFrame(() => requestAnimationFrame(() =>"
                                    " window.__frames = 2)); 0"));
    spinUntil([&] { return js(view->page(), QStringLiteral("window.__frames")).toInt() == 2; });
}

// The PNG of a bare view's pixels, as the tool encodes them.
QByteArray barePNG(QWebEngineView* view, QSizeF points) {
    return BrowserController::png(view->grab().toImage(), points).value_or(QByteArray());
}

// The whole page the way a bare view can draw it: zoomed out to fit the
// caps and sized to the content, drawn, and put back.
QByteArray bareWholePage(QWebEngineView* view) {
    QWebEnginePage* page = view->page();
    const QVariantList size = js(page, QStringLiteral("[scrollX, scrollY, document.documentElement.scrollWidth,"
                                                      " document.documentElement.scrollHeight]")).toList();
    const QSize before = view->size();
    const double zoom = page->zoomFactor();
    const double width = size.value(2).toDouble(), height = size.value(3).toDouble();
    const double scale = std::max(0.25, std::min({1.0, 1280 / width, 7800 / height}));
    page->setZoomFactor(zoom * scale);
    view->resize(qRound(width * scale), std::min(7800, qRound(height * scale)));
    js(page, QStringLiteral("scrollTo(0, 0); 0"));
    bareSettle(view);
    const QByteArray png = barePNG(view, QSizeF(view->size()));
    page->setZoomFactor(zoom);
    view->resize(before);
    js(page, QStringLiteral("scrollTo(%1, %2); 0").arg(size.value(0).toDouble()).arg(size.value(1).toDouble()));
    return png;
}

std::vector<double> timeCalls(benchmark::State& state, QProcess& child, const QByteArray& call, const char* expect) {
    return timeCalls(state, child, [&call] { return call; }, expect);
}

} // namespace

// The executable started on empty input, until it exits.
static void mcpStartAndExit(benchmark::State& state) {
    for (auto _ : state) {
        QProcess child;
        start(child);
        child.closeWriteChannel();
        child.waitForFinished();
    }
}
BENCHMARK(mcpStartAndExit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// From the start of `Kestro --mcp` to its answer to initialize.
static void mcpInitializeReply(benchmark::State& state) {
    for (auto _ : state) {
        QProcess child;
        const auto began = Clock::now();
        start(child);
        child.write(kInitialize);
        readLine(child);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
        child.closeWriteChannel();
        child.waitForFinished();
    }
}
BENCHMARK(mcpInitializeReply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// One "tabs" call through the MCP server, the socket and the app and back,
// with a page open.
static void tabsCall(benchmark::State& state) {
    QProcess child;
    start(child);
    child.write(kInitialize);
    readLine(child);
    const QByteArray call = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"tabs"}})"
                            "\n";
    const std::vector<double> milliseconds = timeCalls(state, child, call, "default target");
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    child.closeWriteChannel();
    child.waitForFinished();
}
BENCHMARK(tabsCall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(500);

// Screenshot calls: the visible part of a page shown in a 1280 x 800 view
// (1000 x 20000 points of content), that page whole, the whole of a page
// that fits its view, and the whole of a 1000 x 3300 page in a background
// tab.
enum Shot { visibleTall, wholeTall, wholeFits, wholeBackground };
const char* const kShotNames[] = {"screenshot, visible", "screenshot, whole page taller than the view",
                                  "screenshot, whole page that fits the view",
                                  "screenshot, whole page of a background tab"};

static void screenshotCall(benchmark::State& state) {
    QProcess child;
    start(child);
    child.write(kInitialize);
    readLine(child);
    const Shot shot = Shot(state.range(0));
    const QByteArray tab = shot == wholeFits ? g_fitsTab : shot == wholeBackground ? g_backgroundTab : g_tallTab;
    const QByteArray call = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"screenshot",)"
                            R"("arguments":{"tab":")" + tab + R"(","fullPage":)"
                            + (shot == visibleTall ? "false" : "true") + "}}}\n";
    // The agent reads each answer before its next call: a page drawn whole
    // is given back meanwhile.
    BrowserTab* drawn = shot == wholeBackground ? g_background : g_tall;
    const auto givenBack = [drawn] {
        for (const auto& open : static_cast<BrowserController*>(BrowserControl::controller())->browsers())
            if (open.get() == drawn)
                QCoro::waitFor(g_capture->ready(open));
    };
    const std::vector<double> milliseconds = timeCalls(state, child, [&call] { return call; }, "image/png", givenBack);
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["max_ms"] = percentile(milliseconds, 1.0);
    keep(kShotNames[shot], percentile(milliseconds, 0.5));
    child.closeWriteChannel();
    child.waitForFinished();
}
BENCHMARK(screenshotCall)->ArgName("shot")->DenseRange(visibleTall, wholeBackground)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(20);

// A navigate call to a small local page, which waits for its load; two
// pages in turn, in a background tab of their own and in one on show. Also
// how long after the page's own load event ended the answer came.
static void navigateCall(benchmark::State& state) {
    QProcess child;
    start(child);
    child.write(kInitialize);
    readLine(child);
    const bool shown = state.range(0) == 1;
    const QByteArray tab = shown ? g_shownNavigateTab : g_navigateTab;
    BrowserTab* navigated = shown ? g_shownNavigating : g_navigating;
    int turn = 0;
    const auto next = [&turn, &tab] {
        return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"navigate",)"
               R"("arguments":{"tab":")" + tab + R"(","url":")" + g_smallPages[turn++ % 2] + "\"}}}\n";
    };
    std::vector<double> afterLoad;
    const auto sinceLoadEnd = [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const double end = js(navigated->webView(), QStringLiteral("performance.timing.loadEventEnd")).toDouble();
        afterLoad.push_back(double(now) - end);
    };
    const std::vector<double> milliseconds = timeCalls(state, child, next, "Small", sinceLoadEnd);
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["after_load_event_p50_ms"] = percentile(afterLoad, 0.5);
    const std::string name = shown ? "navigate to a small local page, shown" : "navigate to a small local page";
    keep(name, percentile(milliseconds, 0.5));
    keep(name + ": answer after loadEventEnd", percentile(afterLoad, 0.5));
    child.closeWriteChannel();
    child.waitForFinished();
}
BENCHMARK(navigateCall)->ArgName("shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(20);

// The same work done with bare web views in this process, without the MCP
// server, the socket or the tools: the floor the tools are measured against.
enum BareWork { bareVisible, bareWholeTall, bareWholeBackground, bareNavigate };
const char* const kBareNames[] = {"bare view: visible picture", "bare view: whole page taller than the view",
                                  "bare view: whole page of a hidden view", "bare view: navigate to a small page"};

static void bareView(benchmark::State& state) {
    const BareWork work = BareWork(state.range(0));
    std::vector<double> milliseconds;
    int turn = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        QByteArray png;
        switch (work) {
        case bareVisible:
            png = barePNG(g_bareShown, QSizeF(g_bareShown->size()));
            break;
        case bareWholeTall:
            png = bareWholePage(g_bareShown);
            break;
        case bareWholeBackground:
            g_bareHidden->show();
            bareSettle(g_bareHidden);
            png = bareWholePage(g_bareHidden);
            g_bareHidden->hide();
            break;
        case bareNavigate: {
            bool loaded = false;
            const auto connection = QObject::connect(g_bareHidden->page(), &QWebEnginePage::loadFinished,
                                                     [&loaded] { loaded = true; });
            g_bareHidden->load(QUrl::fromEncoded(g_smallPages[turn++ % 2]));
            spinUntil([&] { return loaded; });
            QObject::disconnect(connection);
            png = "loaded";
            break;
        }
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        if (png.isEmpty())
            state.SkipWithError("nothing drawn");
    }
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    keep(kBareNames[work], percentile(milliseconds, 0.5));
    if (work == bareNavigate)
        g_bareHidden->load(g_bareBackgroundPage);
}
BENCHMARK(bareView)->ArgName("work")->DenseRange(bareVisible, bareNavigate)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(20);

// The snapshot of a generated page of 20,000 nodes with maxChars 16000, and
// evaluate of document.title. The first call moves the tab to that page.
static void snapshotAndEvaluate(benchmark::State& state) {
    QProcess child;
    start(child);
    child.write(kInitialize);
    readLine(child);
    if (state.range(0) == 0) {
        child.write(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"navigate","arguments":{"url":")"
                    + g_nodesPage + R"("}}})" "\n");
        readLine(child);
    }
    const QByteArray call = state.range(0) == 0
        ? R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"snapshot","arguments":{"maxChars":16000}}})" "\n"
        : R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"evaluate","arguments":{"expression":"document.title"}}})" "\n";
    const std::vector<double> milliseconds = timeCalls(state, child, call, "Nodes");
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    child.closeWriteChannel();
    child.waitForFinished();
}
BENCHMARK(snapshotAndEvaluate)->ArgName("evaluate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareWebBenchmark(home);
    QApplication app(argc, argv);
    g_project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(g_project);

    // A page on 127.0.0.1 in the workspace's one browser tab.
    QTcpServer pages;
    pages.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&pages, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = pages.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                QByteArray body = "<title>Page</title><body style='margin:0'>"
                                  "<div style='width:1000px;height:20000px;"
                                  "background:linear-gradient(#fff,#08f)'></div>";
                if (request.startsWith("GET /fits")) {
                    body = "<title>Fits</title><body style='margin:0'><div style='width:600px;height:400px;"
                           "background:#08f'></div>";
                } else if (request.startsWith("GET /background")) {
                    body = "<title>Background</title><body style='margin:0'><div style='width:1000px;"
                           "height:3300px;background:linear-gradient(#fff,#e00)'></div>";
                } else if (request.startsWith("GET /small")) {
                    body = "<title>Small</title><p>A small page.</p>";
                } else if (request.startsWith("GET /nodes")) {
                    // 20,000 nodes: 2,000 list items of a heading, a link,
                    // a button, text and their wrappers.
                    body = "<title>Nodes</title><ul>";
                    for (int i = 0; i < 2000; ++i) {
                        body += "<li><h3>Item " + QByteArray::number(i) + "</h3><p>Some <b>text</b> and <a href='#"
                                + QByteArray::number(i) + "'>a link</a> <button>Act " + QByteArray::number(i)
                                + "</button></p></li>";
                    }
                    body += "</ul>";
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    Workspace::Environment environment = liveWorkspaceEnvironment();
    environment.spaceFolder = [] { return g_project; };
    Workspace workspace(false, environment);
    WorkspaceBrowserHost host(workspace);
    if (!BrowserControl::start(g_project, host))
        return 1;
    g_nodesPage = "http://127.0.0.1:" + QByteArray::number(pages.serverPort()) + "/nodes";
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/").arg(pages.serverPort()));
    // A tab on a page, once the page has loaded (its title tells).
    const auto opened = [&](const QString& path) {
        BrowserTab* opened = workspace.openTabs().openBrowserTab(page.resolved(QUrl(path)));
        while (opened->isLoading() || opened->title() == QStringLiteral("New Tab"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return opened;
    };
    BrowserTab* tab = opened(QStringLiteral("/"));
    BrowserTab* fits = opened(QStringLiteral("/fits"));
    BrowserTab* background = opened(QStringLiteral("/background"));
    g_tallTab = BrowserController::shortID(*tab).toUtf8();
    g_fitsTab = BrowserController::shortID(*fits).toUtf8();
    g_backgroundTab = BrowserController::shortID(*background).toUtf8();
    g_tall = tab;
    g_background = background;
    g_navigating = opened(QStringLiteral("/small?0"));
    g_navigateTab = BrowserController::shortID(*g_navigating).toUtf8();
    g_shownNavigating = opened(QStringLiteral("/small?3"));
    g_shownNavigateTab = BrowserController::shortID(*g_shownNavigating).toUtf8();
    g_smallPages[0] = page.resolved(QUrl(QStringLiteral("/small?1"))).toEncoded();
    g_smallPages[1] = page.resolved(QUrl(QStringLiteral("/small?2"))).toEncoded();
    g_capture = std::make_shared<ViewPageCapture>();
    static_cast<BrowserController*>(BrowserControl::controller())->setCapture(g_capture);
    // Each shown page fills a window, as a tab fills its place in the
    // project's window.
    const auto shownIn = [](QWidget& window, BrowserTab* shown) {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QWebEngineView(&window);
        layout->addWidget(view);
        view->setPage(shown->webView());
        window.resize(1280, 800);
        window.show();
    };
    QWidget tallWindow, fitsWindow, navigateWindow;
    shownIn(tallWindow, tab);
    shownIn(fitsWindow, fits);
    shownIn(navigateWindow, g_shownNavigating);

    // The bare views, each on a page of its own like the tabs'.
    g_bareTallPage = page.resolved(QUrl(QStringLiteral("/?bare")));
    g_bareBackgroundPage = page.resolved(QUrl(QStringLiteral("/background?bare")));
    QWidget bareWindow;
    bareWindow.setAttribute(Qt::WA_DontShowOnScreen);
    auto* bareLayout = new QVBoxLayout(&bareWindow);
    bareLayout->setContentsMargins(0, 0, 0, 0);
    g_bareShown = new QWebEngineView(&bareWindow);
    bareLayout->addWidget(g_bareShown);
    bareWindow.resize(1280, 800);
    bareWindow.show();
    QWebEngineView bareHidden;
    bareHidden.setAttribute(Qt::WA_DontShowOnScreen);
    bareHidden.resize(1280, 800);
    g_bareHidden = &bareHidden;
    for (QWebEngineView* view : {g_bareShown, g_bareHidden}) {
        bool loaded = false;
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
        view->load(view == g_bareShown ? g_bareTallPage : g_bareBackgroundPage);
        spinUntil([&] { return loaded; });
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // A page, then a frame in it, that writes 20 MB to its console at once
    // (and the page again through other console functions):
    // the main thread's longest pause until the tab has the message.
    BrowserTab* flood = opened(QStringLiteral("/small?flood"));
    QWidget floodWindow;
    shownIn(floodWindow, flood);
    bool logged = false;
    QObject::connect(flood->console(), &BrowserConsole::entriesChanged, [&] { logged = true; });
    QObject::connect(flood, &BrowserTab::pageConsoleMessage, [&] { logged = true; });
    const auto pauseWhile = [&](const QString& script, const std::string& figure) {
        logged = false;
        flood->webView()->runJavaScript(script);
        const auto end = Clock::now() + std::chrono::seconds(60);
        const double stall = longestStallMs([&] { return logged || Clock::now() > end; });
        if (logged)
            keep(figure, stall);
        else
            std::printf("%s: the message never reached the tab\n", figure.c_str());
    };
    pauseWhile(QStringLiteral("console.log('x'.repeat(20e6)); 0"), "main thread's longest pause, 20 MB console.log");
    pauseWhile(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<iframe srcdoc=\"<script>"
                              "console.log(`f`.repeat(20e6))</script>\"></iframe>'); 0"),
               "the same from a frame");
    pauseWhile(QStringLiteral("console.assert(false, 'a'.repeat(20e6)); 0"), "the same by console.assert");
    pauseWhile(QStringLiteral("console.table(['t'.repeat(20e6)]); 0"), "the same by console.table");

    // Each figure beside its target and, where a bare view does the same,
    // the bare view's figure and the ratio.
    struct Target {
        const char* name;
        const char* target;
        const char* bare;
    };
    const Target targets[] = {
        {kShotNames[visibleTall], "<= 150 ms p50", kBareNames[bareVisible]},
        {kShotNames[wholeTall], "<= 1000 ms p50", kBareNames[bareWholeTall]},
        {kShotNames[wholeFits], "<= 1000 ms p50", kBareNames[bareVisible]},
        {kShotNames[wholeBackground], "<= 1000 ms p50", kBareNames[bareWholeBackground]},
        {"navigate to a small local page", "<= 300 ms p50", kBareNames[bareNavigate]},
        {"navigate to a small local page, shown", "<= 300 ms p50", kBareNames[bareNavigate]},
        {"navigate to a small local page: answer after loadEventEnd", "", nullptr},
        {"navigate to a small local page, shown: answer after loadEventEnd", "", nullptr},
        {"main thread's longest pause, 20 MB console.log", "< 100 ms", nullptr},
        {"the same from a frame", "< 100 ms", nullptr},
        {"the same by console.table", "< 100 ms", nullptr},
        {"the same by console.assert", "< 100 ms", nullptr},
    };
    std::printf("\nFigures, each beside its target and the load average when it was taken:\n");
    for (const Target& each : targets) {
        const auto found = g_figures.find(each.name);
        if (found == g_figures.end())
            continue;
        std::printf("  %-66s %8.1f ms  (target %s; load %.1f)\n", each.name, found->second.value,
                    *each.target ? each.target : "none", found->second.load);
        const auto bare = each.bare ? g_figures.find(each.bare) : g_figures.end();
        if (bare != g_figures.end())
            std::printf("    %-64s %8.1f ms  (ratio %.1f; load %.1f)\n", each.bare, bare->second.value,
                        found->second.value / std::max(0.1, bare->second.value), bare->second.load);
    }
    BrowserControl::stop();
    return 0;
}
