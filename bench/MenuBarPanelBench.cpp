// The menu-bar panel with 1,000 projects under the root and 10 agents
// waiting: one Down (or Up) key, from the model's key handling (which
// rebuilds the choices, ranking every project) until the panel is laid out
// and painted again. Target 16 ms; the load average is printed beside it.
// A second figure is the model's share: building the choices alone.
// A third: one more agent starts waiting while 2,000 others wait, from the
// attention tick until the panel has taken the change (and, open, painted
// it). The panel made all 2,000 rows again, open or closed: 135 ms closed,
// 20.9 s open. Now a closed panel waits until it opens (0.5 ms), and an
// open one makes the one new row and lays the list out again (37 ms).
#include "BenchMain.h"
#include "LoadAverage.h"
#include "attention/ClaudeAttention.h"
#include "attention/ClaudeUsage.h"
#include "menubar/MenuBarModel.h"
#include "menubar/views/MenuBarPanel.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/Shared.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;

namespace {

constexpr int kProjects = 1000;
constexpr int kWaiting = 10;

struct Panel {
    QTemporaryDir dir;
    QString waiting = dir.path() + "/Attention";
    QString root = dir.path() + "/Projects";
    std::unique_ptr<ProjectsLibrary> library;
    std::unique_ptr<ClaudeAttention> attention;
    std::unique_ptr<ClaudeUsage> usage;
    std::unique_ptr<MenuBarModel> model;
    std::unique_ptr<QWidget> window;
    MenuBarPanel* panel = nullptr;

    Panel() {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/.local/share"));
        for (int i = 0; i < kProjects; ++i)
            QDir().mkpath(QStringLiteral("%1/Project %2").arg(root).arg(i));
        if (!Shared::defaults().setValue(QStringLiteral("projectsRoot"), root).ok())
            qFatal("cannot set the projects root");
        ProjectsLibrary::Environment env;
        env.scan = [](const QStringList&) { return QMap<QString, ProjectPresence>(); };
        env.busNames = [] { return QStringList(); };
        env.watchBus = false;
        library = std::make_unique<ProjectsLibrary>(env);
        while (library->isReloading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        QDir().mkpath(waiting);
        for (int i = 0; i < kWaiting; ++i)
            wait(i);
        ClaudeAttention::Environment a;
        a.directory = waiting;
        attention = std::make_unique<ClaudeAttention>(a);
        attention->refresh();

        ClaudeUsage::Services u;
        u.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
        u.read = [](const QDateTime&, const QList<UsageReader::Reading>&) { return UsageReader::Snapshot{}; };
        u.demoActive = [] { return false; };
        usage = std::make_unique<ClaudeUsage>(u);

        MenuBarModel::Environment m;
        m.loginEntry = dir.path() + "/autostart.desktop";
        model = std::make_unique<MenuBarModel>(*library, *attention, m);
        window = std::make_unique<QWidget>();
        panel = new MenuBarPanel(*model, MenuBarPanel::Services{usage.get(), {}, {}},
                                 [this](int h) { window->resize(MenuBarPanel::kWidth, h); }, window.get());
        window->show();
        model->prepareForOpen();
        QCoreApplication::processEvents();
    }

    // An agent of one of the projects waits; its file's name follows from `i`.
    QString wait(int i) const {
        const QString path =
            QStringLiteral("%1/aaaaaaaa-0000-4000-8000-%2").arg(waiting).arg(i, 12, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write an attention file");
        const QJsonObject body{{"message", QStringLiteral("May I run the migration for table %1?").arg(i)}};
        f.write(QStringLiteral("%1/Project %2\n").arg(root).arg(i * 7 % kProjects).toUtf8()
                + QJsonDocument(body).toJson(QJsonDocument::Compact));
        return path;
    }

    // One arrow key, then the panel laid out and painted.
    void key(int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        model->handleKey(event);
        QCoreApplication::processEvents();
        window->repaint();
    }
};

Panel& panel() {
    static Panel* p = new Panel; // its window must not outlive the application object
    return *p;
}

} // namespace

static void BM_MenuBarPanelArrowKey(benchmark::State& state) {
    Panel& p = panel();
    const int rows = int(p.panel->rows().size());
    double worst = 0;
    int step = 0;
    for (auto _ : state) {
        // Down through every row and back up, so that each key moves the selection.
        const int k = (step++ / (rows - 1)) % 2 == 0 ? Qt::Key_Down : Qt::Key_Up;
        QElapsedTimer t;
        t.start();
        p.key(k);
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = rows;
    state.counters["worst_ms"] = worst;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MenuBarPanelArrowKey)->Unit(benchmark::kMillisecond)->Iterations(200);

// The model's part of it: the entries read and ranked once.
static void BM_MenuBarChoices(benchmark::State& state) {
    Panel& p = panel();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.model->choices());
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MenuBarChoices)->Unit(benchmark::kMillisecond);

static void BM_MenuBarOneMoreWaiting(benchmark::State& state) {
    const bool open = state.range(0) != 0;
    Panel& p = panel();
    constexpr int kMany = 2000;
    QStringList added;
    for (int i = kWaiting; i < kWaiting + kMany; ++i)
        added << p.wait(i);
    p.attention->poll();
    if (!open)
        p.window->hide();
    QCoreApplication::processEvents();
    int next = kWaiting + kMany;
    for (auto _ : state) {
        state.PauseTiming();
        added << p.wait(next++);
        state.ResumeTiming();
        p.attention->poll();
        QCoreApplication::processEvents();
        if (open)
            p.window->repaint();
    }
    state.counters["waiting"] = double(p.attention->items().size());
    for (const QString& path : std::as_const(added))
        QFile::remove(path);
    p.attention->poll();
    p.window->show();
}
BENCHMARK(BM_MenuBarOneMoreWaiting)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv, false);
}
