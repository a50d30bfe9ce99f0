// What the browser tools cost the agent: `Kestro --mcp` starts before every
// chat's first turn, and each tool call crosses the MCP server, the control
// socket and the app's main thread. The MCP server runs as a child over its
// standard input and output; the server, a workspace and a page live here.
#include "app/Workspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "app/shell/LiveServices.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/views/ViewPageCapture.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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


// One tool call answered through the MCP server, timed from the call to the
// reply; `expect` must be in the reply.
std::vector<double> timeCalls(benchmark::State& state, QProcess& child, const QByteArray& call, const char* expect) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto began = Clock::now();
        child.write(call);
        const QByteArray reply = readLine(child);
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        if (!reply.contains(expect))
            state.SkipWithError("the call failed");
    }
    return milliseconds;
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

// A screenshot call of the page shown in a 1280 x 800 view (1000 x 20000
// points of content): its visible part, or the whole page.
static void screenshotCall(benchmark::State& state) {
    QProcess child;
    start(child);
    child.write(kInitialize);
    readLine(child);
    const QByteArray call = state.range(0)
        ? R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"screenshot","arguments":{"fullPage":true}}})" "\n"
        : R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"screenshot"}})" "\n";
    const std::vector<double> milliseconds = timeCalls(state, child, call, "image/png");
    state.counters["p50_ms"] = percentile(milliseconds, 0.5);
    state.counters["max_ms"] = percentile(milliseconds, 1.0);
    child.closeWriteChannel();
    child.waitForFinished();
}
BENCHMARK(screenshotCall)->ArgName("fullPage")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine will not start as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
                if (request.startsWith("GET /nodes")) {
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
    BrowserTab* tab = workspace.openTabs().openBrowserTab(page);
    while (tab->isLoading() || tab->url().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    BrowserControl::controller()->setCapture(std::make_shared<ViewPageCapture>());
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setPage(tab->webView());
    view.resize(1280, 800);
    view.show();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BrowserControl::stop();
    return 0;
}
