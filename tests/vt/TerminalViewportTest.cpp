/*
 * Checks that a view scrolled back over a terminal screen, and a selection made on it, hold up
 * when the scrollback grows, shrinks or is re-flowed. Screens are filled with numbered lines, so
 * expected offsets are plain arithmetic: thirty lines on five rows leave 25 in the scrollback. The
 * viewport's offset counts up from the bottom, and follow() learns of new output from the count
 * takeDamage() hands over, so that count is emptied before a measured change.
 */
#include "vt/TerminalViewport.h"

#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"

#include <QStringList>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Writes `lines` numbered lines, the last without a line end.
void fill(TerminalScreen& s, int lines) {
    // The last line gets no line end, so it stays on the bottom row; with one, another line would
    // scroll out and the counts below would be off by one.
    for (int i = 1; i <= lines; ++i)
        s.write(QByteArray("line ") + QByteArray::number(i) + (i < lines ? "\r\n" : ""));
}

// The text of every row of a view at the viewport's offset.
QStringList shown(const TerminalScreen& s, const TerminalViewport& viewport) {
    QStringList out;
    for (int r = 0; r < s.rows(); ++r)
        out << s.lineText(s.lineAt(viewport.lineIndex(s, r)));
    return out;
}

} // namespace

TEST(TerminalScreen, LineIndexesOutsideTheTextGiveEmptyLines) {
    TerminalScreen empty(5, 20);
    TerminalScreen cleared(5, 20);
    fill(cleared, 30);
    ASSERT_EQ(cleared.historySize(), 25);
    cleared.write(QByteArray("\x1b[H\x1b[2J\x1b[3J"));
    EXPECT_EQ(cleared.historySize(), 0);
    TerminalScreen holding(5, 20);
    fill(holding, 30);
    // Each screen is probed outside its own range: with 25 + 5 = 30 lines held, 0 to 29 are valid,
    // and -1, -50, 30 and 80 must give no cells.
    for (TerminalScreen* s : {&empty, &cleared, &holding}) {
        const int lines = s->historySize() + s->rows();
        for (int index : {-1, -50, lines, lines + 50})
            EXPECT_TRUE(s->lineAt(index).cells.empty()) << index;
    }
    EXPECT_EQ(holding.lineText(holding.lineAt(0)), "line 1");
    EXPECT_EQ(holding.lineText(holding.lineAt(29)), "line 30");
}

TEST(TerminalViewport, AViewScrolledBackKeepsItsLinesAndNeverPassesTheScrollback) {
    // A hundred lines "line N" on a screen five rows high, the view scrolled
    // back as far as it goes (150 lines at most), then a change.
    struct Case {
        const char* name;
        int cols;
        std::function<void(TerminalScreen&)> change;
        int offset; // after the change
        QString top; // the line then shown at the top
    };
    const Case cases[] = {
        {"more output scrolls under it", 20, [](TerminalScreen& s) { s.write("\r\nmore\r\nand more"); }, 97, "line 1"},
        {"the scrollback cleared", 20, [](TerminalScreen& s) { s.write("\x1b[H\x1b[2J\x1b[3J"); }, 0, ""},
        {"cleared, then a little output", 20, [](TerminalScreen& s) { s.write("\x1b[3J\r\n\r\nnew"); }, 2, "line 96"},
        {"a full reset", 20, [](TerminalScreen& s) { s.write("\x1b" "c"); }, 95, "line 1"},
        {"more rows take scrollback lines back", 20, [](TerminalScreen& s) { s.resize(60, 20); }, 40, "line 1"},
        {"fewer columns re-flow it into more", 20, [](TerminalScreen& s) { s.resize(5, 5); }, 95, "line"},
        {"more columns re-flow it into fewer", 5, [](TerminalScreen& s) { s.resize(5, 20); }, 95, "line 1"},
    };
    for (const auto& c : cases) {
        TerminalScreen s(5, c.cols, 1000);
        fill(s, 100);
        TerminalViewport viewport;
        ASSERT_FALSE(viewport.scrollBy(s, -3)) << "already at the bottom";
        ASSERT_TRUE(viewport.scrollBy(s, 150));
        ASSERT_EQ(viewport.offset(s), std::min(150, s.historySize()));
        // Drops the count left from filling, so follow() below moves only by the lines the change
        // itself pushed out.
        s.takeDamage();

        c.change(s);
        // Before the view hears of the change, it already reads only lines
        // that are there.
        const int lines = s.historySize() + s.rows();
        for (int r = 0; r < s.rows(); ++r) {
            const int index = viewport.lineIndex(s, r);
            EXPECT_TRUE(index >= 0 && index < lines) << c.name << " row " << r << " index " << index;
        }
        viewport.follow(s, s.takeDamage().scrolledOut);
        EXPECT_EQ(viewport.offset(s), c.offset) << c.name;
        EXPECT_EQ(shown(s, viewport).first(), c.top) << c.name;
    }
}

TEST(TerminalViewport, FollowsOutputOnlyWhenScrolledBackAndNotIntoTheAlternateScreen) {
    TerminalScreen s(5, 20, 1000);
    fill(s, 10);
    TerminalViewport viewport;
    s.takeDamage();
    s.write("\r\nmore");
    EXPECT_FALSE(viewport.follow(s, s.takeDamage().scrolledOut)) << "the live screen stays live";
    EXPECT_EQ(viewport.offset(s), 0);

    viewport.scrollBy(s, 2);
    // One line leaves the screen, so the offset grows from 2 to 3 and the same text stays in view.
    s.write("\r\nmore");
    EXPECT_TRUE(viewport.follow(s, s.takeDamage().scrolledOut));
    EXPECT_EQ(viewport.offset(s), 3);
    s.write("x");
    EXPECT_FALSE(viewport.follow(s, s.takeDamage().scrolledOut)) << "changes on the screen only";

    // A full-screen program has nothing to scroll back to.
    s.write("\x1b[?1049h");
    viewport.scrollToBottom();
    EXPECT_FALSE(viewport.scrollBy(s, 5));
    EXPECT_EQ(viewport.offset(s), 0);
}

TEST(TerminalSelection, KeepsToTheLinesThatAreLeft) {
    TerminalScreen s(5, 20, 1000);
    fill(s, 30);
    const std::int64_t base = s.historyBase();
    TerminalSelection inHistory;
    inHistory.begin(s, {base + 3, 0}, TerminalSelection::Unit::line);
    TerminalSelection intoScreen;
    intoScreen.begin(s, {base + 20, 2}, TerminalSelection::Unit::character);
    intoScreen.extend(s, {base + 27, 4});
    TerminalSelection onScreen;
    onScreen.begin(s, {base + 26, 0}, TerminalSelection::Unit::word);

    s.write("\x1b[3J");
    for (TerminalSelection* selection : {&inHistory, &intoScreen, &onScreen})
        selection->keepWithin(s);
    EXPECT_TRUE(inHistory.isEmpty());
    ASSERT_FALSE(intoScreen.isEmpty());
    EXPECT_EQ(intoScreen.from(), (TerminalPoint{s.historyBase(), 0}));
    EXPECT_EQ(intoScreen.text(s), "line 26\nline 27\nline");
    EXPECT_EQ(onScreen.text(s), "line");
}
