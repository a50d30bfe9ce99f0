// Reading settings is on the path of every view that shows a project, so a
// cached read must stay cheap; a write is a locked read-modify-write.
#include "platform/Defaults.h"
#include "spaces/Shared.h"
#include "spaces/SpaceStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

// Points the settings folder at a temporary folder with `folders` stored spaces.
struct Setup {
    QTemporaryDir dir;
    explicit Setup(int folders) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        for (int i = 0; i < folders; ++i) {
            SpaceTheme theme;
            theme.name = QStringLiteral("Project %1").arg(i);
            SpaceStore::save(theme, QStringLiteral("/home/me/Projects/p%1").arg(i));
        }
    }
};

} // namespace

static void BM_CachedValue(benchmark::State& state) {
    Setup setup(int(state.range(0)));
    Defaults& suite = Shared::defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(suite.value(QStringLiteral("spaces")));
}
BENCHMARK(BM_CachedValue)->Arg(10)->Arg(200);

static void BM_SpaceStoreLoad(benchmark::State& state) {
    Setup setup(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpaceStore::load(QStringLiteral("/home/me/Projects/p3")));
}
BENCHMARK(BM_SpaceStoreLoad)->Arg(10)->Arg(200);

static void BM_SetValue(benchmark::State& state) {
    Setup setup(int(state.range(0)));
    Defaults& suite = Shared::defaults();
    qint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(suite.setValue(QStringLiteral("counter"), ++i));
}
BENCHMARK(BM_SetValue)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
