#include "kit/ListHighlight.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using ListHighlight::Move;

// Each move from a few places in a list of five rows, with and without
// wrapping, and past rows that cannot take the highlight.
TEST(ListHighlight, KeysMoveTheHighlight) {
    const auto oddsOnly = [](int row) { return row % 2 == 1; };
    const auto none = [](int) { return false; };
    struct Case {
        std::optional<int> from;
        Move move;
        ListHighlight::Rules rules;
        std::optional<int> to;
    };
    const Case cases[] = {
        {2, Move::next, {}, 3},
        {2, Move::previous, {}, 1},
        {4, Move::next, {}, 4},
        {0, Move::previous, {}, 0},
        {4, Move::next, {.wraps = true}, 0},
        {0, Move::previous, {.wraps = true}, 4},
        {std::nullopt, Move::next, {}, 0},
        {std::nullopt, Move::previous, {}, 4},
        {9, Move::previous, {}, 3}, // past the end counts as the last row
        {-3, Move::next, {}, 1},
        {2, Move::first, {}, 0},
        {2, Move::last, {}, 4},
        {0, Move::pageDown, {.page = 3}, 3},
        {3, Move::pageDown, {.page = 3}, 4},
        {4, Move::pageUp, {.page = 3}, 1},
        {1, Move::pageUp, {.page = 3}, 0},
        // Rows that cannot take it are passed over the way the key goes ...
        {1, Move::next, {.takes = oddsOnly}, 3},
        {3, Move::next, {.wraps = true, .takes = oddsOnly}, 1},
        {1, Move::previous, {.wraps = true, .takes = oddsOnly}, 3},
        {2, Move::first, {.takes = oddsOnly}, 1},
        {0, Move::last, {.takes = oddsOnly}, 3},
        // ... and at the end the other way, or it stays.
        {3, Move::next, {.takes = oddsOnly}, 3},
        {1, Move::pageDown, {.page = 10, .takes = oddsOnly}, 3},
        // When no row can take it, it does not move.
        {2, Move::next, {.wraps = true, .takes = none}, 2},
        {2, Move::last, {.takes = none}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.value_or(-99) << " move " << int(c.move));
        EXPECT_EQ(ListHighlight::moved(c.from, c.move, 5, c.rules), c.to);
    }
    EXPECT_EQ(ListHighlight::moved(0, Move::next, 0), std::nullopt);
}

} // namespace
} // namespace kestro
