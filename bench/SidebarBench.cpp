// The sidebar's list on a generated git repository of 100,000 files with
// every folder open: building the visible rows anew, scrolling through them
// page by page, applying a git snapshot with 1,000 changes, and a click on
// an open tab's row.
#include "GeneratedRepository.h"
#include "ThreadTimes.h"
#include "app/SidebarRows.h"
#include "app/Workspace.h"
#include "app/shell/SidebarView.h"
#include "files/GitStatus.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace kestro;

namespace {

constexpr int kChanged = 1000;

// The generated repository with 1,000 of its files modified.
struct Repository {
    QTemporaryDir dir;
    QString path = dir.path() + "/repo";

    Repository() {
        bench::generateRepository(path);
        for (int i = 0; i < kChanged; ++i)
            bench::writeFile(bench::fileOf(path, i % bench::kFolders, i), "changed");
    }
};

struct Window {
    Repository repo;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<SidebarView> view;

    Window() {
        Workspace::Environment env;
        const QString folder = repo.path;
        env.spaceFolder = [folder] { return folder; };
        env.now = [] { return QDateTime::currentDateTime(); };
        workspace = std::make_unique<Workspace>(true, env);
        for (int d = 0; d < bench::kFolders; ++d)
            workspace->projectTree().toggleExpanded(QStringLiteral("%1/folder%2").arg(folder).arg(d));
        static Zoom zoom(Defaults::domain(QStringLiteral("bench.sidebar.zoom")));
        view = std::make_unique<SidebarView>(*workspace, zoom);
        view->resize(260, 900);
    }
};

Window& window() {
    static Window w;
    return w;
}

} // namespace

// The visible rows of the whole expanded tree built anew from the listed
// tree, as a replaced tree does (a tab or a folder that comes or goes
// changes only its own rows).
static void BM_SidebarRebuildRows(benchmark::State& state) {
    Window& w = window();
    SidebarRows& rows = w.view->list()->rows();
    for (auto _ : state) {
        rows.rebuild();
        benchmark::DoNotOptimize(rows.rowCount());
    }
    state.counters["rows"] = rows.rowCount();
}
BENCHMARK(BM_SidebarRebuildRows)->Unit(benchmark::kMillisecond);

// The same after the tree's root is replaced: every expanded folder is
// listed from the disk again first.
static void BM_SidebarRebuildExpandedTree(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        w.workspace->refreshTree();
        benchmark::DoNotOptimize(w.view->list()->rows().rowCount());
    }
    state.counters["rows"] = w.view->list()->rows().rowCount();
}
BENCHMARK(BM_SidebarRebuildExpandedTree)->Unit(benchmark::kMillisecond);

// One page of scrolling, painted: the worst step over a pass through the
// whole list is reported as "worst_ms", the most processor time one step
// took as "worst_cpu_ms"; the view's first paint as "first_paint_ms".
static void BM_SidebarScrollStep(benchmark::State& state) {
    Window& w = window();
    SidebarList& list = *w.view->list();
    QPixmap canvas(w.view->size());
    QScrollBar* bar = list.verticalScrollBar();
    // The first paint of the view, before any scrolling: fonts, glyphs and
    // icons are met for the first time here, as when the window shows.
    // Reported apart, so the steps are those of a sidebar on screen.
    QElapsedTimer first;
    first.start();
    const double firstCpuStart = threadCpuMs();
    w.view->render(&canvas);
    state.counters["first_paint_ms"] = first.nsecsElapsed() / 1e6;
    state.counters["first_paint_cpu_ms"] = threadCpuMs() - firstCpuStart;
    double worst = 0;
    double worstCpu = 0;
    int value = 0;
    for (auto _ : state) {
        value += bar->pageStep();
        if (value > bar->maximum())
            value = 0;
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        bar->setValue(value);
        w.view->render(&canvas);
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_SidebarScrollStep)->Unit(benchmark::kMillisecond)->Iterations(4000);

// A git snapshot with 1,000 changes reaching the list: the rows' new look
// and the repaint of the rows on screen.
static void BM_SidebarGitUpdate(benchmark::State& state) {
    Window& w = window();
    GitStatus& git = w.workspace->projectTree().git();
    if (!git.snapshot()) {
        QElapsedTimer waited;
        waited.start();
        while (!git.snapshot() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!git.snapshot() || git.snapshot()->changes.size() < kChanged) {
        state.SkipWithError("no git snapshot with the changes");
        return;
    }
    QPixmap canvas(w.view->size());
    for (auto _ : state) {
        Q_EMIT git.snapshotChanged();
        w.view->render(&canvas);
    }
    state.counters["changes"] = double(git.snapshot()->changes.size());
}
BENCHMARK(BM_SidebarGitUpdate)->Unit(benchmark::kMillisecond);

// A click on the row of an open tab that is not the active one: the tab
// becomes active and the highlight moves, with the sidebar painted. Two
// tabs take turns.
static void BM_SidebarTabClick(benchmark::State& state) {
    Window& w = window();
    const QString folder = w.repo.path;
    w.workspace->openFile(bench::fileOf(folder, 0, 0));
    w.workspace->openFile(bench::fileOf(folder, 1, 1));
    SidebarList& list = *w.view->list();
    SidebarRows& rows = list.rows();
    QPixmap canvas(w.view->size());
    int turn = 0;
    for (auto _ : state) {
        // The rows of the two tabs stand under the "Open" header.
        list.click(1 + turn);
        turn = 1 - turn;
        w.view->render(&canvas);
    }
    state.counters["rows"] = rows.rowCount();
}
BENCHMARK(BM_SidebarTabClick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    window();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
