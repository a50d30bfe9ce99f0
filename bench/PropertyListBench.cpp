#include "platform/PropertyList.h"

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {
QVariantMap sampleInfo() {
    QVariantMap info{{"CFBundleIdentifier", QStringLiteral("com.quillmoor.kestro.space.a1b2c3d4e5f6")},
                     {"CFBundleExecutable", QStringLiteral("Kestro")},
                     {"KestroFolder", QStringLiteral("/home/me/Projects/example")},
                     {"KestroHost", QStringLiteral("/home/me/.local/share/kestro/Kestro.app")}};
    QVariantList list;
    for (int i = 0; i < 50; ++i)
        list.append(QVariantMap{{"index", qint64(i)}, {"name", QStringLiteral("entry %1").arg(i)}});
    info.insert("Entries", list);
    return info;
}
} // namespace

static void BM_PropertyListRoundTrip(benchmark::State& state) {
    const QVariantMap info = sampleInfo();
    for (auto _ : state) {
        auto parsed = PropertyList::parse(PropertyList::serialize(info));
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_PropertyListRoundTrip);

BENCHMARK_MAIN();
