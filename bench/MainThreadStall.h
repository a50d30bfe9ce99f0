#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

// The longest pause between the ticks of a 1 ms timer on the main thread
// until `done` returns true, in milliseconds. With `cpuMs`, also the main
// thread's own processor time within that pause: a long pause with little
// of it was the machine's load, not work of ours. With `pausesMs`, every
// pause between two ticks, in order.
inline double longestStallMs(const std::function<bool()>& done, double* cpuMs = nullptr,
                             std::vector<double>* pausesMs = nullptr) {
    const auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    qint64 longest = 0;
    double cpuAtTick = threadCpuMs(), cpuOfLongest = 0;
    const auto tick = [&] {
        const double cpu = threadCpuMs();
        if (pausesMs)
            pausesMs->push_back(double(sinceTick.nsecsElapsed()) / 1e6);
        if (sinceTick.nsecsElapsed() > longest) {
            longest = sinceTick.nsecsElapsed();
            cpuOfLongest = cpu - cpuAtTick;
        }
        cpuAtTick = cpu;
        sinceTick.restart();
    };
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start();
    sinceTick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick();
    if (cpuMs)
        *cpuMs = cpuOfLongest;
    return longest / 1e6;
}
