#pragma once

#include <cstdio>
#include <ctime>

// Seconds the calling thread has spent ready to run but waiting for a
// processor: the share of a stretch of wall time that the machine's load
// took, not the work.
inline double runQueueWaitSeconds() {
    unsigned long long onCpu = 0, waiting = 0;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(file, "%llu %llu", &onCpu, &waiting) != 2)
            waiting = 0;
        std::fclose(file);
    }
    return double(waiting) / 1e9;
}

// Milliseconds of processor time the calling thread has used so far.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
