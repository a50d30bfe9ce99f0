// One tick of the widget feed writer on the main thread for a library of
// 1,000 projects with 40 of them online and 20 waiting agents: building the
// snapshot from the library and the stored spaces (target under 5 ms), with
// and without the write that follows a change.
#include "LoadAverage.h"
#include "app/WidgetSnapshot.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

constexpr int kProjects = 1000;

struct Library {
    QTemporaryDir dir;
    QStringList folders;
    QHash<QString, QDateTime> used;
    QHash<QString, ProjectPresence> presence;
    QList<AttentionItem> waiting;
    std::chrono::steady_clock::time_point clock{};
    int generation = 0;

    Library() {
        for (int i = 0; i < kProjects; ++i) {
            const QString folder = QStringLiteral("/home/user/Projects/project %1").arg(i, 4, 10, QChar(u'0'));
            folders << folder;
            used[folder] = QDateTime::fromSecsSinceEpoch(1765000000 + i * 37, Qt::UTC);
            if (i % 25 == 0)
                presence[folder] = {1, {3000 + i}};
            if (i % 50 == 0)
                waiting << AttentionItem{QStringLiteral("pane-%1").arg(i), folder, "Which one?",
                                         QDateTime::fromSecsSinceEpoch(1765000000, Qt::UTC), {}, {}, "Question"};
        }
    }
    WidgetSnapshot::Environment environment() {
        WidgetSnapshot::Environment e;
        e.projects = [this] { return folders; };
        e.isRunning = [this](const QString& f) { return presence.contains(f) && generation % 2 == 0; };
        e.presence = [this](const QString& f) { return presence.value(f); };
        e.lastUsed = [this](const QString& f) { return used.value(f); };
        e.waiting = [this] { return waiting; };
        e.now = [this] { return clock; };
        const QString file = dir.filePath("projects.json");
        e.snapshotPath = [file] { return std::optional<QString>(file); };
        e.reloadTimelines = [] {};
        e.tickMs = 3600 * 1000;
        return e;
    }
};

void unchangedTick(benchmark::State& state) {
    Library library;
    WidgetSnapshot writer(library.environment());
    writer.start();
    for (auto _ : state)
        writer.update();
    state.counters["load"] = loadAverage();
}
BENCHMARK(unchangedTick)->Unit(benchmark::kMillisecond);

void changedTickWithWrite(benchmark::State& state) {
    Library library;
    WidgetSnapshot writer(library.environment());
    writer.start();
    for (auto _ : state) {
        ++library.generation;
        library.clock += std::chrono::seconds(10);
        writer.update();
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(changedTickWithWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The spaces come from the shared settings as in the host: a private
    // settings folder with none stored gives every folder its automatic one.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", settings.filePath("data").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
