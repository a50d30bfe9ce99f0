#pragma once

#include <QImage>

#include <vector>

namespace kestro {

// The lengths of the runs of light ink along a line of `image`'s pixels:
// row `at` from column `from` to `to` (included) when `across`, else
// column `at` from row `from` to `to`.
inline std::vector<int> inkRuns(const QImage& image, bool across, int at, int from, int to) {
    std::vector<int> runs;
    int run = 0;
    for (int i = from; i <= to; ++i) {
        if (qGray(across ? image.pixel(i, at) : image.pixel(at, i)) > 128) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run)
        runs.push_back(run);
    return runs;
}

} // namespace kestro
