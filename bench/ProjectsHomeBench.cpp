// The projects home over a root of 1,000 projects: a reload of the library
// (listing and dates off the main thread) until it is published, and one
// keystroke in the search field until the home is laid out and painted
// again, under the "name" and "created" orders. The target for a keystroke
// is 16 ms. Each figure carries the load average it was taken at.
#include "LoadAverage.h"
#include "platform/Defaults.h"
#include "projects/ProjectSort.h"
#include "projects/ProjectsLibrary.h"
#include "projects/views/ProjectSortMenu.h"
#include "projects/views/ProjectsHome.h"
#include "spaces/Shared.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;

namespace {

constexpr int kProjects = 1000;

struct Home {
    QTemporaryDir dir;
    std::unique_ptr<ProjectsLibrary> library;
    std::unique_ptr<ProjectsHome> view;

    Home() {
        qputenv("HOME", QFile::encodeName(dir.path()));
        const QString root = dir.path() + "/Projects";
        for (int i = 0; i < kProjects; ++i)
            QDir().mkpath(QStringLiteral("%1/Project %2").arg(root).arg(i));
        if (!Shared::defaults().setValue(QStringLiteral("projectsRoot"), root).ok())
            qFatal("cannot set the projects root");
        ProjectsLibrary::Environment env;
        env.scan = [](const QStringList&) { return QMap<QString, ProjectPresence>(); };
        env.busNames = [] { return QStringList(); };
        env.watchBus = false;
        library = std::make_unique<ProjectsLibrary>(env);
        settle();
        view = std::make_unique<ProjectsHome>(*library, Defaults::domain(QStringLiteral("bench.projects.home")),
                                              ProjectsHome::Actions{});
        view->resize(1180, 780);
        view->show();
        view->refresh();
    }

    void settle() const {
        while (library->isReloading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

std::unique_ptr<Home> shared;

Home& home() {
    if (!shared)
        shared = std::make_unique<Home>();
    return *shared;
}

void keystrokes(benchmark::State& state, ProjectSort sort) {
    Home& h = home();
    if (h.view->sortMenu()->state().sort != sort)
        h.view->sortMenu()->select(sort);
    QPixmap canvas(h.view->size());
    // One character typed and taken back: "Project " matches all 1,000
    // projects, "Project 1" the 111 of 1, 10 to 19 and 100 to 199, so each
    // keystroke filters, sorts and lays out the list anew.
    const QString texts[] = {QStringLiteral("Project "), QStringLiteral("Project 1")};
    int turn = 0;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        h.view->searchField()->setText(texts[turn]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        h.view->render(&canvas);
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        turn = 1 - turn;
    }
    h.view->searchField()->setText(texts[0]);
    state.counters["rows"] = double(h.view->shownRows().size());
    state.counters["worst_ms"] = worst;
    state.counters["load"] = loadAverage();
}

} // namespace

static void BM_HomeReload(benchmark::State& state) {
    Home& h = home();
    for (auto _ : state) {
        h.library->reload();
        h.settle();
    }
    state.counters["projects"] = double(h.library->projects().size());
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_HomeReload)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HomeKeystrokeByName(benchmark::State& state) { keystrokes(state, ProjectSort::Name); }
BENCHMARK(BM_HomeKeystrokeByName)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HomeKeystrokeByCreated(benchmark::State& state) { keystrokes(state, ProjectSort::Created); }
BENCHMARK(BM_HomeKeystrokeByCreated)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    home();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The views go before the application object does.
    shared.reset();
    return 0;
}
