#include "vt/TerminalHistory.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestro;

namespace {

TerminalLine lineOf(const std::string& text) {
    TerminalLine line;
    for (char c : text)
        line.cells.push_back(Cell{char32_t(c), {}});
    return line;
}

std::string textOf(const TerminalLine& line) {
    std::string out;
    for (const auto& cell : line.cells)
        out += char(cell.ch);
    return out;
}

std::string contents(const TerminalHistory& h) {
    std::string out;
    for (const auto& line : h)
        out += textOf(line) + '|';
    return out;
}

} // namespace

TEST(TerminalHistory, KeepsTheNewestLinesInOrderThroughReuseAndTakingBack) {
    TerminalHistory h(3);
    int dropped = 0;
    for (const char* text : {"a", "b", "c", "d", "e"})
        dropped += h.append(lineOf(std::string(text) + "   "), 1);
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(contents(h), "c|d|e|");

    // A resize takes the newest lines back onto the screen, then output
    // pushes new ones: the ring's order must survive both.
    h.pop_back();
    h.pop_back();
    EXPECT_EQ(contents(h), "c|");
    EXPECT_FALSE(h.append(lineOf("f"), 1));
    EXPECT_FALSE(h.append(lineOf("g"), 1));
    EXPECT_TRUE(h.append(lineOf("h"), 1));
    EXPECT_EQ(contents(h), "f|g|h|");

    // Dropping from the front while the ring still grows.
    TerminalHistory growing(4);
    for (const char* text : {"1", "2", "3"})
        growing.append(lineOf(text), 1);
    growing.pop_front();
    for (const char* text : {"4", "5", "6"})
        growing.append(lineOf(text), 1);
    EXPECT_EQ(contents(growing), "3|4|5|6|");
    EXPECT_EQ(textOf(growing.front()), "3");
}

TEST(TerminalHistory, AReusedSlotDoesNotKeepALongLinesStorage) {
    TerminalHistory h(1);
    h.append(lineOf(std::string(500, 'x')), 500);
    h.append(lineOf("short"), 5);
    EXPECT_EQ(textOf(h[0]), "short");
    EXPECT_LT(h[0].cells.capacity(), 100u);
}

TEST(TerminalHistory, KeepsNothingWithALimitOfZero) {
    TerminalHistory h(0);
    EXPECT_TRUE(h.append(lineOf("a"), 1));
    EXPECT_TRUE(h.empty());
}

// Reading past the newest line, in a history that never held one or was
// cleared, gives an empty line: an empty ring has no slot to wrap around.
TEST(TerminalHistory, ReadsPastTheNewestLineAsEmptyLinesAlsoWhenCleared) {
    TerminalHistory never(10);
    TerminalHistory cleared(10);
    for (const char* text : {"a", "b", "c"})
        cleared.append(lineOf(text), 1);
    cleared.clear();
    TerminalHistory holding(2);
    for (const char* text : {"a", "b", "c"})
        holding.append(lineOf(text), 1);
    for (TerminalHistory* h : {&never, &cleared, &holding}) {
        const TerminalHistory& readOnly = *h;
        for (std::size_t index : {h->size(), h->size() + 5, std::size_t(-1)}) {
            EXPECT_TRUE(readOnly[index].cells.empty()) << index;
            EXPECT_TRUE((*h)[index].cells.empty()) << index;
        }
    }
    EXPECT_EQ(contents(holding), "b|c|");
    // A cleared history fills again.
    cleared.append(lineOf("d"), 1);
    cleared.pop_front();
    cleared.append(lineOf("e"), 1);
    EXPECT_EQ(contents(cleared), "e|");
}
