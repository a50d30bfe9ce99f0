#pragma once

#include <cstdio>

// The machine's load average over the last minute, printed beside each
// figure: a figure taken on a busy machine reads differently.
inline double loadAverage() {
    double one = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = 0;
        std::fclose(f);
    }
    return one;
}
