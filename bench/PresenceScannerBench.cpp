// One presence scan of 20 projects against the port listing program that it
// replaces, on the same machine (the load average is printed beside each).
#include "LoadAverage.h"
#include "projects/PresenceScanner.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void scanTwentyProjects(benchmark::State& state) {
    QTemporaryDir root;
    QStringList projects;
    for (int i = 0; i < 20; ++i) {
        projects << root.filePath(QStringLiteral("project-%1").arg(i));
        QDir().mkpath(projects.last());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::PresenceScanner::scan(projects));
    state.counters["load"] = loadAverage();
}
BENCHMARK(scanTwentyProjects)->Unit(benchmark::kMillisecond);

static void lsofListing(benchmark::State& state) {
    for (auto _ : state) {
        QProcess listing;
        listing.start(QStringLiteral("/usr/bin/lsof"), {QStringLiteral("-nP"), QStringLiteral("-iTCP"),
                                                        QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-F"),
                                                        QStringLiteral("pn")});
        listing.waitForFinished(30000);
        benchmark::DoNotOptimize(listing.readAllStandardOutput());
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(lsofListing)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
