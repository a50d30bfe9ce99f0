#pragma once

#include <cstdio>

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
