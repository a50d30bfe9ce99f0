#include "kit/ListHighlight.h"

#include <algorithm>

namespace kestro::ListHighlight {

std::optional<int> moved(std::optional<int> from, Move move, int count, const Rules& rules) {
    if (count < 1)
        return std::nullopt;
    const auto takes = [&](int row) { return !rules.takes || rules.takes(row); };
    const int page = std::max(1, rules.page);
    // The row the move lands on before rows that take no highlight, and the
    // way to go on from there past them.
    int target = 0;
    int step = 1;
    const int at = from ? std::clamp(*from, 0, count - 1) : -1;
    switch (move) {
    case Move::next: target = at + 1; break;
    case Move::previous:
        target = from ? at - 1 : count - 1;
        step = -1;
        break;
    case Move::first: target = 0; break;
    case Move::last:
        target = count - 1;
        step = -1;
        break;
    case Move::pageDown: target = std::min(count - 1, at + page); break;
    case Move::pageUp:
        target = from ? std::max(0, at - page) : 0;
        step = -1;
        break;
    }
    const bool wraps = rules.wraps && (move == Move::next || move == Move::previous);
    for (int tried = 0; tried < count; ++tried) {
        if (wraps)
            target = (target % count + count) % count;
        else if (target < 0 || target >= count)
            break;
        if (takes(target))
            return target;
        target += step;
    }
    // Nothing that takes it that way: on to the nearest that does the
    // other way, else where it was (or where it landed when none can).
    if (!wraps)
        for (int row = std::clamp(target - step, 0, count - 1); row >= 0 && row < count; row -= step)
            if (takes(row))
                return row;
    return from ? std::optional<int>(at) : std::optional<int>(std::clamp(target, 0, count - 1));
}

} // namespace kestro::ListHighlight
