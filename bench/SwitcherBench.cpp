// The project switcher: the processor time of one tick of its 120 Hz poll
// (target under 0.2 ms), and the time from a key press to the panel on
// screen with 10 projects, once the panel has been made (target under
// 50 ms). Run it on an X server (xvfb-run) for the pointer's real round
// trip and a real window; the load average is printed beside each figure.
#include "BenchMain.h"
#include "LoadAverage.h"
#include "ThreadTimes.h"
#include "projects/ProjectSwitcher.h"
#include "projects/views/SwitcherPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

constexpr int kProjects = 10;

struct Bench {
    SwitcherPanel* panel = nullptr;
    std::unique_ptr<ProjectSwitcher> switcher;

    Bench() {
        ProjectSwitcher::Environment e = ProjectSwitcher::Environment::live();
        e.isFolderApp = false;
        e.platformName = QStringLiteral("xcb");
        e.registerKey = [](quint32 keysym, quint32 modifiers, std::function<void()>) {
            static quint32 next = 1;
            HotKeys::Attempt attempt;
            attempt.id = next++;
            attempt.registration = HotKeys::Registration{attempt.id, keysym, modifiers};
            return attempt;
        };
        e.unregisterKey = [](const HotKeys::Registration&) {};
        e.runningApps = [] {
            QList<ProjectSwitcher::App> apps;
            for (int i = 0; i < kProjects; ++i)
                apps.append({QStringLiteral(":bench.%1").arg(i), QStringLiteral("/tmp/bench/project%1").arg(i), 0});
            return apps;
        };
        e.frontmost = [] { return std::optional<ProjectSwitcher::App>(); };
        e.activate = [](const ProjectSwitcher::App&) {};
        // The real query, with Super taken as held so the session goes on.
        const auto live = e.pointer;
        e.pointer = [live] {
            ProjectSwitcher::Pointer p = live();
            p.modifierDown = true;
            p.leftDown = false;
            return p;
        };
        e.scanClaudes = [](const QStringList&) { return QMap<QString, qint64>(); };
        e.observe = [](ProjectSwitcher&) {};
        e.makePanel = [this](SwitcherModel& model) {
            auto made = std::make_unique<SwitcherPanel>(model);
            panel = made.get();
            return made;
        };
        switcher = std::make_unique<ProjectSwitcher>(e);
    }

    // Two presses: the second shows the panel at once. Returns when the
    // window is exposed and painted.
    void pressToPanel() {
        switcher->hotKeyPressed(false);
        switcher->hotKeyPressed(false);
        QElapsedTimer waited;
        waited.start();
        while (panel && !(panel->windowHandle() && panel->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (panel)
            panel->repaint();
    }
};

// Kept to the end of the process: its panel is a window, which may not
// outlive the application object's teardown.
Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

} // namespace

static void BM_SwitcherPollTick(benchmark::State& state) {
    Bench& b = bench();
    b.pressToPanel();
    double worstCpu = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        b.switcher->tick();
        worstCpu = std::max(worstCpu, threadCpuMs() - start);
    }
    b.switcher->finish();
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_SwitcherPollTick)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_SwitcherKeyToPanel(benchmark::State& state) {
    Bench& b = bench();
    b.pressToPanel(); // the panel is made once
    b.switcher->finish();
    QCoreApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.pressToPanel();
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        b.switcher->finish();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_SwitcherKeyToPanel)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv, false);
}
