// What one step of a space settings slider costs while it is dragged, in a
// 1180 × 780 project window: the change through Workspace::setSpace to every
// view that follows it, and the backdrop's repaint of the window (with what
// lies over it). The store write and the window icon render wait for the
// drag to rest; their cost is measured apart. Run under xvfb-run for the
// X11 paint path, or as it is (offscreen).
#include "app/Workspace.h"
#include "app/shell/RootView.h"
#include "app/shell/SpaceBar.h"
#include "app/shell/SpacePopover.h"
#include "app/shell/SpaceSettingsView.h"
#include "app/shell/SpaceViews.h"
#include "app/shell/WindowIcon.h"
#include "platform/Defaults.h"
#include "spaces/views/SpaceBackdrop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

struct Window {
    Workspace* workspace = nullptr;
    RootView* root = nullptr;
    SpaceSettingsView* settings = nullptr;
    SpaceBackdrop* backdrop = nullptr;
};
Window g;

} // namespace

static void sliderStep(benchmark::State& state) {
    QSlider* slider = g.settings->strengthSlider();
    double longest = 0;
    int v = 0;
    for (auto _ : state) {
        v = (v + 7) % 1000;
        QElapsedTimer t;
        t.start();
        slider->setValue(v);
        // The frame that shows it: the backdrop and everything over it.
        g.backdrop->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        longest = std::max(longest, ms);
        state.SetIterationTime(ms / 1000);
        QCoreApplication::processEvents();
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(sliderStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// One step as the window shows it: the change, then the frame that the
// pending repaints make (backdrop, preview and whatever they leave
// uncovered), until the backdrop has painted.
static void sliderFrame(benchmark::State& state) {
    QSlider* slider = g.settings->strengthSlider();
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            n += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    g.backdrop->installEventFilter(&paints);
    double longest = 0;
    int v = 0;
    for (auto _ : state) {
        v = (v + 7) % 1000;
        QElapsedTimer t;
        t.start();
        const int before = paints.n;
        slider->setValue(v);
        while (paints.n == before && t.elapsed() < 1000)
            QCoreApplication::processEvents();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        longest = std::max(longest, ms);
        state.SetIterationTime(ms / 1000);
    }
    g.backdrop->removeEventFilter(&paints);
    state.counters["longest_ms"] = longest;
}
BENCHMARK(sliderFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The two halves of a step: the change alone, and the repaint alone.
static void changeOnly(benchmark::State& state) {
    QSlider* slider = g.settings->strengthSlider();
    int v = 0;
    for (auto _ : state) {
        v = (v + 7) % 1000;
        slider->setValue(v);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(changeOnly)->Unit(benchmark::kMillisecond)->Iterations(300);

static void backdropRepaint(benchmark::State& state) {
    for (auto _ : state)
        g.backdrop->repaint();
}
BENCHMARK(backdropRepaint)->Unit(benchmark::kMillisecond)->Iterations(300);

static void deferredStoreWrite(benchmark::State& state) {
    SpaceTheme space = g.workspace->space();
    int i = 0;
    for (auto _ : state) {
        space.grain = (++i % 100) / 100.0;
        state.PauseTiming();
        g.workspace->setSpace(space);
        state.ResumeTiming();
        g.workspace->saveSpaceNow();
    }
}
BENCHMARK(deferredStoreWrite)->Unit(benchmark::kMillisecond)->Iterations(50);

static void windowIconRender(benchmark::State& state) {
    const SpaceTheme space = g.workspace->space();
    for (auto _ : state)
        setSpaceWindowIcon(space, QStringLiteral("project"));
}
BENCHMARK(windowIconRender)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);

    Workspace::Environment environment;
    environment.spaceFolder = [project] { return project; };
    environment.showSpaceIcon = [](const SpaceTheme& space, const QString& name) { setSpaceWindowIcon(space, name); };
    Workspace workspace(true, environment);
    RootView::Views views;
    addSpaceViews(views, workspace);
    // A sidebar of nothing but the space bar at its foot.
    views.sidebar = [&workspace](QWidget* parent) {
        auto* column = new QWidget(parent);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(new SpaceBar(workspace, column));
        return column;
    };
    RootView root(workspace, Defaults::standard(), views);
    root.resize(1180, 780);
    root.show();
    QElapsedTimer waited;
    waited.start();
    while (!(root.windowHandle() && root.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    workspace.setEditingSpace(true);
    QCoreApplication::processEvents();
    g.workspace = &workspace;
    g.root = &root;
    g.backdrop = root.findChild<SpaceBackdrop*>();
    auto* bar = root.findChild<SpaceBar*>();
    if (!g.backdrop || !bar || !bar->popover())
        return 1;
    g.settings = bar->popover()->settings();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
