// What a page that keeps changing a huge address costs the application: a
// script that sets a 1 MB fragment twenty times a second. `addressFlood`
// runs such a page for a while in a bare view and in a browser tab shown
// with its toolbar, and reports the process's resident memory growth, the
// main thread's share of a processor and its longest pause; the difference
// between the two is ours, the rest is the web engine's. (The engine alone
// keeps the main thread busy and holds on to about a megabyte for every
// change, past its 50 history entries and past clearing them.)
// `addressChange` times one new 1 MB address through the tab's fields and
// a shown toolbar, without the engine.
#include "browser/BrowserTab.h"
#include "browser/views/BrowserScreen.h"
#include "browser/views/BrowserToolbar.h"

#include "BenchMain.h"
#include "LoadAverage.h"
#include "MainThreadStall.h"
#include "ThreadTimes.h"
#include "WebBenchEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using namespace kestro;

namespace {

// The flood page with a title, and without one (the engine names such a
// page after its address).
QUrl g_floodPages[2];

const QByteArray kFlood = "<p>Flood</p><script>"
                          "const s = 'x'.repeat(1 << 20);"
                          "setInterval(() => { location.hash = s + Math.random(); }, 50);"
                          "</script>";

// The process's resident memory, in megabytes.
double residentMB() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.value(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void spinFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// A tab without a page: what the tab and its views do with each address.
class AddressOnlyTab final : public BrowserTab {
public:
    void change(const QUrl& url) { showAddress(url); }
    void load(const QUrl& url) override { change(url); }
    void triggerAction(Action) override {}
    void triggerPageAction(Action) override {}
    void goToHistoryEntry(int) override {}
    void setRequestTimeout(std::chrono::milliseconds) override {}
    void setZoomFactor(double) override {}
    void noteUnresponsive() override {}
    void restartRenderer() override {}
};

// A tab's toolbar in a window of its own, as wide as a pane.
struct ShownToolbar {
    QWidget window;
    BrowserToolbar* toolbar;

    explicit ShownToolbar(BrowserTab& tab) {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        toolbar = new BrowserToolbar(tab, &window);
        layout->addWidget(toolbar);
        window.resize(1280, 60);
        window.show();
    }
};

QUrl hugeAddress(int n) {
    return QUrl(QStringLiteral("https://example.com/page#") + QString(1 << 20, u'x') + QString::number(n));
}

} // namespace

// The flood page for 20 s: in a bare view (tab 0) or in a browser tab shown
// with its toolbar as a pane shows it (tab 1), with a title or without.
static void addressFlood(benchmark::State& state) {
    const bool tabbed = state.range(0) == 1;
    const QUrl& floodPage = g_floodPages[state.range(1)];
    for (auto _ : state) {
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        std::shared_ptr<BrowserTab> tab;
        QWebEnginePage* page = nullptr;
        if (tabbed) {
            tab = BrowserTab::make(floodPage);
            layout->addWidget(new BrowserScreen(*tab, &window));
            page = tab->webView();
        } else {
            auto* view = new QWebEngineView(&window);
            layout->addWidget(view);
            view->load(floodPage);
            page = view->page();
        }
        window.resize(1280, 800);
        window.show();
        int changes = 0;
        QObject::connect(page, &QWebEnginePage::urlChanged, page, [&] { ++changes; });
        // The first few changes in, so that what starts once is counted out.
        spinFor(3000);
        ::malloc_trim(0);
        const double before = residentMB();
        const double cpuBefore = threadCpuMs();
        const int changesBefore = changes;
        QElapsedTimer clock;
        clock.start();
        const double stall = longestStallMs([&] { return clock.elapsed() >= 20000; });
        const double cpu = threadCpuMs() - cpuBefore;
        const double elapsed = double(clock.elapsed());
        const double grown = residentMB() - before;
        ::malloc_trim(0);
        state.counters["changes"] = changes - changesBefore;
        state.counters["rss_growth_MB"] = grown;
        state.counters["rss_growth_trimmed_MB"] = residentMB() - before;
        state.counters["main_cpu_pct"] = 100.0 * cpu / elapsed;
        state.counters["longest_stall_ms"] = stall;
        state.counters["load"] = loadAverage();
    }
}
BENCHMARK(addressFlood)
    ->ArgNames({"tab", "untitled"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// One new 1 MB address through the tab's fields and its shown toolbar, to
// the toolbar drawn.
static void addressChange(benchmark::State& state) {
    AddressOnlyTab tab;
    ShownToolbar shown(tab);
    BrowserToolbar* toolbar = shown.toolbar;
    int n = 0;
    tab.change(hugeAddress(n++));
    for (auto _ : state) {
        state.PauseTiming();
        const QUrl next = hugeAddress(n++);
        state.ResumeTiming();
        tab.change(next);
        toolbar->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["field_chars"] = double(toolbar->addressEdit()->text().size());
}
BENCHMARK(addressChange)->Unit(benchmark::kMillisecond)->Iterations(100);

// The whole 1 MB address brought into the field as it takes the focus (for
// editing, copying and submitting), drawn, and the cut one back as it
// loses the focus: what a click into the field costs once.
static void addressFocus(benchmark::State& state) {
    AddressOnlyTab tab;
    ShownToolbar shown(tab);
    BrowserToolbar* toolbar = shown.toolbar;
    tab.change(hugeAddress(0));
    for (auto _ : state) {
        toolbar->addressField()->setFocused(true);
        toolbar->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        toolbar->addressField()->setFocused(false);
        toolbar->repaint();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(addressFocus)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareWebBenchmark(home);
    QApplication app(argc, argv);
    for (const bool untitled : {false, true}) {
        QFile page(home.filePath(untitled ? QStringLiteral("untitled.html") : QStringLiteral("titled.html")));
        const QByteArray text = (untitled ? QByteArray() : QByteArray("<title>Flood</title>")) + kFlood;
        if (!page.open(QIODevice::WriteOnly) || page.write(text) != text.size())
            return 1;
        g_floodPages[untitled] = QUrl::fromLocalFile(page.fileName());
    }
    return runSelectedBenchmarks(argc, argv);
}
