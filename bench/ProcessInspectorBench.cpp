// How long one look at a shell's children takes: ending an agent repeats it
// up to 51 times on the main thread.
#include "platform/ProcessInspector.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

static void childPIDs(benchmark::State& state) {
    const pid_t parent = ::getppid();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::ProcessInspector::childPIDs(parent));
}
BENCHMARK(childPIDs)->Unit(benchmark::kMicrosecond);

static void childPIDsByScan(benchmark::State& state) {
    const pid_t parent = ::getppid();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::ProcessInspector::childPIDsByScan(parent));
}
BENCHMARK(childPIDsByScan)->Unit(benchmark::kMicrosecond);

static void currentDirectory(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::ProcessInspector::currentDirectory(::getpid()));
}
BENCHMARK(currentDirectory)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
