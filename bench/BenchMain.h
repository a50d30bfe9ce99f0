#pragma once

#include <QtGlobal>

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line selects; 1 for an argument it does
// not know.
inline int runSelectedBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A benchmark program's main: the application object of type `App`, then
// the benchmarks the command line selects. Widgets go on the offscreen
// platform unless another is asked for, or unless `offscreen` is false (a
// benchmark that paints for real under xvfb-run).
template <class App>
int runBenchmarks(int argc, char** argv, bool offscreen = true) {
    if (offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    return runSelectedBenchmarks(argc, argv);
}
