#include "vt/TerminalViewText.h"

#include "vt/TerminalScreen.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestro;

TEST(TerminalViewText, ReadsTheRowsShownWithTheCaretAtTheCursor) {
    TerminalScreen s(4, 12);
    auto feed = [](TerminalScreen& screen, const std::string& bytes) { screen.write(bytes.data(), bytes.size()); };
    // A wide character, a combining mark, a hidden password and a prompt
    // whose trailing blank the cursor stands after.
    feed(s, "a\xe4\xb8\xad" "b e\xcc\x81\r\npw \x1b[8msecret\x1b[0m!\r\n$ ");
    const TerminalViewText shown(s, s.historySize(), s.cursorRow());
    EXPECT_EQ(shown.text(), QStringLiteral("a\u4e2db e\u0301\npw") + QString(7, u' ') + QStringLiteral("!\n$ \n"));
    EXPECT_EQ(shown.caret(), shown.rowStart(2) + 2);
    EXPECT_EQ(shown.rows(), 4);

    // Offsets and cells, both ways: the wide character takes two cells,
    // the mark joins its letter.
    const struct {
        int offset;
        int row, col;
    } cells[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}, {4, 0, 5}, {5, 0, 5}, {shown.rowStart(1) + 9, 1, 9}};
    for (const auto& c : cells) {
        const auto at = shown.cellAt(c.offset);
        EXPECT_EQ(at.row, c.row) << c.offset;
        EXPECT_EQ(at.col, c.col) << c.offset;
    }
    EXPECT_EQ(shown.offsetAt(0, 1), 1);
    EXPECT_EQ(shown.offsetAt(0, 2), 1) << "the right half of the wide character";
    EXPECT_EQ(shown.offsetAt(0, 5), 4);
    EXPECT_EQ(shown.offsetAt(0, 11), shown.rowStart(1) - 1) << "past the text: the line's end";
    EXPECT_EQ(shown.offsetAt(3, 0), int(shown.text().size()));

    // Scrolled back one line, the cursor's row is below the view.
    feed(s, "\r\n\r\n\r\nmore");
    ASSERT_EQ(s.historySize(), 2);
    const TerminalViewText back(s, s.historySize() - 1, -1);
    EXPECT_TRUE(back.text().startsWith(QStringLiteral("pw ")));
    EXPECT_EQ(back.caret(), -1);
}
