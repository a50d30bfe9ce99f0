// Switching console tabs by clicking their chips, in a 1400 × 800 window:
// four tabs of four shell panes each, every shell printing a line every
// 10 ms. One switch is the chip's click handled until control is back in
// the event loop; "with paint" adds the window's repaint that shows the new
// tab. Counters: terminal views made and shells restarted by the switches
// (both must stay 0), paints of the panes of hidden tabs (must stay 0), and
// the resident memory the console views add per pane; cpu_ms is the main
// thread's processor time per switch, which a loaded machine does not
// stretch as it does the wall time. A switch over 16 ms is listed with its
// processor time and how long it waited for a processor, so the machine's
// share of it shows. The window is active, as when a person clicks, so the
// keyboard focus moves from one tab's shell to the other's. Run under
// xvfb-run for the X11 paint path.
#include "app/shell/LiveServices.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "console/views/ConsoleHeader.h"
#include "console/views/GroupChip.h"
#include "console/views/KestroTerminalView.h"
#include "console/views/TerminalPanelView.h"
#include "vt/Terminal.h"

#include "ThreadTimes.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <tuple>
#include <utility>

using namespace kestro;

namespace {

constexpr int kTabs = 4;
constexpr int kPanesPerTab = 4;

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// How often this thread has given up the processor so far: waiting for
// something (voluntary) and taken off it by the scheduler (involuntary).
std::pair<long, long> contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

QList<KestroTerminalView*> terminalViews() {
    QList<KestroTerminalView*> views;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* v = qobject_cast<KestroTerminalView*>(w))
            views.append(v);
    return views;
}

// Counts paint events per terminal view, and those that reached a view
// whose tab was not the shown one when it painted.
class PaintCounter : public QObject {
public:
    QHash<QObject*, int> paints;
    QHash<QObject*, QUuid> tabOfView;
    std::function<QUuid()> shownTab;
    int hiddenPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<KestroTerminalView*>(watched)) {
            ++paints[watched];
            if (tabOfView.value(watched) != shownTab())
                ++hiddenPaints;
        }
        return false;
    }
};

struct Console {
    TerminalPanel* panel = nullptr;
    TerminalPanelView* view = nullptr;
    QWidget* window = nullptr;
    PaintCounter counter;
    QList<qint64> pids;
    qsizetype viewsMade = 0;
};
Console g;

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QList<qint64> shellPids() {
    QList<qint64> pids;
    for (PaneTerminal* t : g.panel->allSessions())
        pids.append(static_cast<TerminalSession*>(t)->terminal().processId());
    return pids;
}

// The tab of each terminal view; panes stay in their tabs here.
QHash<QObject*, QUuid> tabsOfViews() {
    QHash<QObject*, QUuid> tabs;
    for (const auto& group : g.panel->groups())
        for (const auto& pane : group->panes())
            tabs.insert(static_cast<TerminalSession*>(pane->terminal())->view(), group->id());
    return tabs;
}

// A press and release in the middle of the tab's chip.
void clickChip(int tab) {
    GroupChip* chip = g.view->header()->chip(g.panel->groups().at(tab)->id());
    const QPointF at = chip->rect().center();
    const QPointF global = chip->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chip, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chip, &release);
}

void switchTabs(benchmark::State& state, bool paint) {
    // Each switch's time, so a slow first switch (a warm-up) can be told
    // from a hitch that comes back.
    QList<double> times;
    QList<double> cpuTimes;
    QList<std::pair<long, long>> yields;
    QList<double> queued;
    // When each switch began on the monotonic clock, to find it in a
    // profile recorded on that clock (perf record -k CLOCK_MONOTONIC).
    QList<double> starts;
    double cpu = 0;
    int tab = 0;
    g.counter.hiddenPaints = 0;
    const auto viewsBefore = terminalViews();
    for (auto _ : state) {
        tab = tab == 0 ? 1 : 0;
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        const auto yieldsStart = contextSwitches();
        const double queuedStart = runQueueWaitSeconds() * 1e3;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        starts.append(double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        clickChip(tab);
        if (paint)
            g.window->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuStart;
        cpu += cpuMs;
        times.append(ms);
        cpuTimes.append(cpuMs);
        queued.append(runQueueWaitSeconds() * 1e3 - queuedStart);
        const auto yieldsEnd = contextSwitches();
        yields.append({yieldsEnd.first - yieldsStart.first, yieldsEnd.second - yieldsStart.second});
        state.SetIterationTime(ms / 1000);
        if (g.panel->activeGroupID() != g.panel->groups().at(tab)->id())
            state.SkipWithError("the chip did not switch the tab");
        // Output keeps arriving between switches; the hidden tabs take none of the paints.
        settle(40);
    }
    // The longest of a list and its place, counted from 1.
    const auto longestOf = [](const QList<double>& list) {
        const auto at = std::max_element(list.begin(), list.end());
        return std::pair{at == list.end() ? 0.0 : *at, double(at - list.begin() + 1)};
    };
    std::tie(state.counters["longest_ms"], state.counters["longest_at"]) = longestOf(times);
    std::tie(state.counters["cpu_longest_ms"], state.counters["cpu_longest_at"]) = longestOf(cpuTimes);
    state.counters["first_ms"] = times.value(0);
    QList<double> rest = times.mid(1);
    std::sort(rest.begin(), rest.end());
    state.counters["rest_longest_ms"] = rest.isEmpty() ? 0 : rest.last();
    state.counters["rest_p99_ms"] = rest.isEmpty() ? 0 : rest.at(std::min<qsizetype>(rest.size() - 1, rest.size() * 99 / 100));
    QStringList slow;
    for (qsizetype i = 0; i < times.size(); ++i)
        if (times[i] > 16)
            slow.append(QStringLiteral("#%1 %2 ms (cpu %3, waiting for a processor %4, waits %5, preempted %6, at %7)")
                            .arg(i + 1)
                            .arg(times[i], 0, 'f', 1)
                            .arg(cpuTimes[i], 0, 'f', 1)
                            .arg(queued[i], 0, 'f', 1)
                            .arg(yields[i].first)
                            .arg(yields[i].second)
                            .arg(starts[i], 0, 'f', 3));
    std::fprintf(stderr, "%s: switches over 16 ms: %s\n", paint ? "with paint" : "plain",
                 slow.isEmpty() ? "none" : qPrintable(slow.join(QStringLiteral(", "))));
    state.counters["over_16ms"] = double(std::count_if(times.begin(), times.end(), [](double t) { return t > 16; }));
    // Those still over 16 ms without their wait for a processor.
    qsizetype ownSlow = 0;
    for (qsizetype i = 0; i < times.size(); ++i)
        ownSlow += times[i] - queued[i] > 16 ? 1 : 0;
    state.counters["over_16ms_unqueued"] = double(ownSlow);
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["views_made"] = double(terminalViews().size() - viewsBefore.size());
    state.counters["views_replaced"] = double(viewsBefore.size()) -
                                       double(std::count_if(viewsBefore.begin(), viewsBefore.end(), [](auto* v) {
                                           return terminalViews().contains(v);
                                       }));
    const QList<qint64> pids = shellPids();
    state.counters["shells_restarted"] =
        double(std::count_if(pids.begin(), pids.end(), [](qint64 pid) { return !g.pids.contains(pid); }));
    state.counters["hidden_paints"] = g.counter.hiddenPaints;
}

void clickSwitch(benchmark::State& state) { switchTabs(state, false); }
void clickSwitchWithPaint(benchmark::State& state) { switchTabs(state, true); }

} // namespace

BENCHMARK(clickSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(clickSwitchWithPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.path()));
    qputenv("SHELL", "/bin/sh");
    QApplication app(argc, argv);
    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);

    const double atStart = residentMegabytes();
    ConsoleServices services = liveConsoleServices();
    services.reduceMotion = [] { return true; };
    TerminalPanel panel(project, std::nullopt, services);
    for (int t = 0; t < kTabs; ++t) {
        panel.newTab();
        for (int p = 1; p < kPanesPerTab; ++p)
            panel.addPane(PaneKind::shell);
    }
    for (PaneTerminal* t : panel.allSessions())
        static_cast<TerminalSession*>(t)->terminal().send(
            QStringLiteral("i=0; while :; do i=$((i+1)); echo \"printing line $i of a busy shell\"; sleep 0.01; done\r"));
    settle(500);
    const double withShells = residentMegabytes();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TerminalPanelView(panel, &window);
    layout->addWidget(view);
    window.resize(1400, 800);
    window.show();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed() && window.isActiveWindow()) &&
           waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.isActiveWindow())
        std::fprintf(stderr, "the window did not become active: the switches move no keyboard focus\n");
    g.panel = &panel;
    g.view = view;
    g.window = &window;
    // Every tab shown once, so each row of pane views exists.
    for (int t = 0; t < kTabs; ++t) {
        clickChip(t);
        settle(200);
    }
    // The pointer rests on the chip strip, as it does when a person clicks
    // the chips. Left over a pane, it would make Qt ask the X server where
    // the pointer is each time that pane's row is hidden: a round trip per
    // switch that a busy X server stretches to tens of milliseconds.
    QCursor::setPos(view->header()->chip(panel.groups().first()->id())->mapToGlobal(QPoint(4, 4)));
    settle(500);
    const double withViews = residentMegabytes();
    std::fprintf(stderr,
                 "resident memory: start %.1f MB, with %d shells %.1f MB, with the console views %.1f MB: "
                 "%.2f MB per pane for the views (terminal widget included), %.2f MB per pane in all\n",
                 atStart, kTabs * kPanesPerTab, withShells, withViews, (withViews - withShells) / (kTabs * kPanesPerTab),
                 (withViews - atStart) / (kTabs * kPanesPerTab));
    g.pids = shellPids();
    if (g.pids.contains(0) || g.pids.size() != kTabs * kPanesPerTab)
        return 1;
    g.counter.tabOfView = tabsOfViews();
    g.counter.shownTab = [] { return g.panel->activeGroupID().value_or(QUuid()); };
    app.installEventFilter(&g.counter);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (PaneTerminal* t : panel.allSessions())
        t->terminate();
    return 0;
}
