#pragma once

#include <functional>
#include <optional>

namespace kestro::ListHighlight {

// How a key moves the keyboard's highlight in a list.
enum class Move { previous, next, first, last, pageUp, pageDown };

struct Rules {
    // Past an end to the other one (previous and next only).
    bool wraps = false;
    // How many rows a page is.
    int page = 1;
    // Whether a row can take the highlight; the highlight passes over those
    // that cannot, unless none can. None given: every row can.
    std::function<bool(int)> takes;
};

// Where the highlight goes from `from` in a list of `count` rows; none in
// an empty list. A highlight outside the rows counts as on the nearest one.
std::optional<int> moved(std::optional<int> from, Move move, int count, const Rules& rules = {});

} // namespace kestro::ListHighlight
