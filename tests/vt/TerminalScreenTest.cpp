/*
 * Drives a terminal screen with byte strings, as a program's output would arrive, and compares
 * what it holds afterwards: row text, cells and pens, cursor, scrollback, damage and the bytes
 * handed to its callbacks. The tests build their own screens, feed them, then read them back
 * through the rows, the history or the joined buffer text. Numbers inside escape sequences count
 * from 1, while the rows, columns and indexes passed to or returned by the screen count from 0.
 * Many tests run a table of cases, with the case name attached to a failure.
 */
#include "vt/TerminalScreen.h"
#include "vt/ScreenText.h"

#include <QStringList>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Counts from the top of the visible screen. Rows in the scrollback are reached through lineAt
// instead, where index 0 is the oldest row kept.
QString rowText(const TerminalScreen& s, int r) { return s.lineText(s.row(r)); }

// The byte array is built from a C string, so the input ends at its first zero byte. Tests that
// build their input at run time call write directly.
void feed(TerminalScreen& s, const char* text) { s.write(QByteArray(text)); }

} // namespace

TEST(TerminalScreen, FedTextReadsBackAsScreenText) {
    struct Case {
        const char* name;
        const char* input;
        QStringList rows; // of a 4 × 10 screen
    };
    // In the scroll region case rows 2 and 3 form the region: a and b fill it, the next line feed
    // moves b up and drops a, and c lands below it. The rows holding "top" and "bot" lie outside
    // and must not move.
    const Case cases[] = {
        {"plain lines", "ab\r\ncd", {"ab", "cd", "", ""}},
        {"cursor addressing", "\x1b[3;4Hx\x1b[1;1Hy", {"y", "", "   x", ""}},
        {"erase in line", "abcdef\x1b[1;3H\x1b[K", {"ab", "", "", ""}},
        {"erase display", "a\r\nb\r\nc\x1b[2J", {"", "", "", ""}},
        {"autowrap at the margin", "0123456789AB", {"0123456789", "AB", "", ""}},
        {"backspace and overwrite", "abc\bX", {"abX", "", "", ""}},
        {"insert characters", "abcd\x1b[1;2H\x1b[2@", {"a  bcd", "", "", ""}},
        {"delete characters", "abcdef\x1b[1;2H\x1b[2P", {"adef", "", "", ""}},
        {"insert line", "1\r\n2\r\n3\x1b[2;1H\x1b[L", {"1", "", "2", "3"}},
        {"delete line", "1\r\n2\r\n3\x1b[1;1H\x1b[M", {"2", "3", "", ""}},
        {"scroll region", "\x1b[2;3r\x1b[1;1Htop\x1b[2;1Ha\r\nb\r\nc\x1b[4;1Hbot", {"top", "b", "c", "bot"}},
        {"tab stops", "a\tb", {"a       b", "", "", ""}},
        {"wide characters take two cells", "\xe4\xb8\xad\xe6\x96\x87!", {"\u4e2d\u6587!", "", "", ""}},
        {"combining marks stay with their base", "e\xcc\x81x", {"e\u0301x", "", "", ""}},
        {"line drawing character set", "\x1b(0lqk\x1b(B", {"\u250c\u2500\u2510", "", "", ""}},
        {"screen alignment test", "\x1b#8", {"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"}},
    };
    for (const auto& c : cases) {
        // A new screen for each case, so a mode, character set or scroll region left behind by one
        // input cannot change the next.
        TerminalScreen s(4, 10);
        feed(s, c.input);
        EXPECT_EQ(screenText(s), c.rows) << c.name;
    }
}

TEST(TerminalScreen, KeepsRenditionAndColoursPerCell) {
    TerminalScreen s(2, 20);
    // One letter per rendition, so the column gives the pen: A is cell 0 and G is cell 6. Several
    // steps build on the pen left before them; E, for example, must lose both colours set for D.
    feed(s, "\x1b[1;3;4;7mA\x1b[0m\x1b[31mB\x1b[38;5;200mC\x1b[38;2;1;2;3;48;2;4;5;6mD\x1b[39;49mE\x1b[4:3mF\x1b[0;9mG");
    const auto& cells = s.row(0).cells;
    const Pen a = cells[0].pen;
    // The comparison is masked because attrs also carries the underline style, which is checked on
    // its own below.
    EXPECT_EQ(a.attrs & (CellAttr::Bold | CellAttr::Italic | CellAttr::Reverse),
              CellAttr::Bold | CellAttr::Italic | CellAttr::Reverse);
    EXPECT_EQ(a.underline(), 1);
    EXPECT_EQ(cells[1].pen.fg, CellColor::indexed(1));
    // Zero here also proves that the reset before B cleared the underline, since its style is
    // stored in the same bits.
    EXPECT_EQ(cells[1].pen.attrs, 0);
    EXPECT_EQ(cells[2].pen.fg, CellColor::indexed(200));
    EXPECT_EQ(cells[3].pen.fg, CellColor::rgb(1, 2, 3));
    EXPECT_EQ(cells[3].pen.bg, CellColor::rgb(4, 5, 6));
    EXPECT_TRUE(cells[4].pen.fg.isDefault());
    EXPECT_TRUE(cells[4].pen.bg.isDefault());
    EXPECT_EQ(cells[5].pen.underline(), 3);
    EXPECT_TRUE(cells[6].pen.attrs & CellAttr::Strike);
    // A cell that nothing was written to holds character 0, not a space.
    EXPECT_TRUE(cells[7].ch == 0);
}

// The erase runs with background 44, which is palette index 4. The whole row has to take it, both
// the three cells that held text and the three that were still empty.
TEST(TerminalScreen, ErasingUsesTheCurrentBackground) {
    TerminalScreen s(2, 6);
    feed(s, "abc\x1b[44m\x1b[2K");
    for (const auto& cell : s.row(0).cells) {
        EXPECT_EQ(cell.ch, 0u);
        EXPECT_EQ(cell.pen.bg, CellColor::indexed(4));
    }
}

TEST(TerminalScreen, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    TerminalScreen s(1, 6);
    feed(s, "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx");
    // The two wide characters take columns 0 to 1 and 2 to 3, and x is written to column 1, the
    // right half of the first. The left half cannot stand alone, so it turns into a blank, and the
    // second character is untouched.
    EXPECT_EQ(rowText(s, 0), QStringLiteral(" x\u6587"));
    EXPECT_FALSE(s.row(0).cells[0].isWide());
}

TEST(TerminalScreen, LinesScrolledOffTheTopGoToTheScrollback) {
    TerminalScreen s(3, 10, 5);
    // The last line gets no line break; one more would scroll a seventh line off and shift the
    // numbers checked below.
    for (int i = 1; i <= 9; ++i)
        s.write(QByteArray("line") + QByteArray::number(i) + (i < 9 ? "\r\n" : ""));
    EXPECT_EQ(screenText(s), (QStringList{"line7", "line8", "line9"}));
    // The limit keeps the newest five.
    ASSERT_EQ(s.historySize(), 5);
    // The base counts the rows already dropped from the scrollback. Nine lines on three rows push
    // six out, five are kept, so one was dropped and the base is 1.
    EXPECT_EQ(s.historyBase(), 1);
    EXPECT_EQ(s.lineText(s.lineAt(0)), "line2");
    EXPECT_EQ(s.lineText(s.lineAt(4)), "line6");
    EXPECT_EQ(s.normalBufferText(), "line2\nline3\nline4\nline5\nline6\nline7\nline8\nline9");
    // A scroll region that does not start at the top keeps nothing.
    feed(s, "\x1b[2;3r\x1b[3;1H\r\nx");
    // The scroll inside rows 2 and 3 discards a row, yet neither the size nor the base may change,
    // because that row did not enter the history.
    EXPECT_EQ(s.historySize(), 5);
    EXPECT_EQ(s.historyBase(), 1);
}

TEST(TerminalScreen, BufferTextIsThePrimaryScreenAlsoWhileTheAlternateShows) {
    TerminalScreen s(3, 10);
    // Four lines on three rows leave "one" in the scrollback before the switch, so the later
    // checks cover both the history and the visible part of the primary screen.
    feed(s, "one\r\ntwo\r\nthree\r\nfour");
    const QByteArray before = s.normalBufferText();
    EXPECT_EQ(before, "one\ntwo\nthree\nfour");

    feed(s, "\x1b[?1049h\x1b[H\x1b[2Jfull screen\r\nprogram");
    EXPECT_TRUE(s.altScreen());
    // The text is eleven characters long on ten columns, so its last letter wraps to the next row.
    EXPECT_EQ(rowText(s, 0), "full scree");
    // Lines the full-screen program scrolls are not history.
    feed(s, "\r\n\r\n\r\n\r\nmore");
    EXPECT_EQ(s.historySize(), 1);
    EXPECT_EQ(s.normalBufferText(), before);

    feed(s, "\x1b[?1049l");
    EXPECT_FALSE(s.altScreen());
    // Leaving the alternate screen brings back the primary rows together with the cursor, which
    // stood after "four" at row 2, column 4.
    EXPECT_EQ(screenText(s), (QStringList{"two", "three", "four"}));
    EXPECT_EQ(s.cursorRow(), 2);
    EXPECT_EQ(s.cursorCol(), 4);
}

TEST(TerminalScreen, WrappedRowsJoinInTheBufferText) {
    TerminalScreen s(5, 5);
    // The rows become "abcde", "fgh", "xy", "12345" and "z". They fill the five rows exactly, so
    // nothing scrolls and row numbers equal line numbers.
    feed(s, "abcdefgh\r\nxy\r\n12345\r\nz");
    EXPECT_TRUE(s.row(0).wrapped);
    EXPECT_FALSE(s.row(1).wrapped);
    // Exactly filling a row and then starting a new line is no wrap.
    EXPECT_FALSE(s.row(3).wrapped);
    EXPECT_EQ(s.historySize(), 0);
    EXPECT_EQ(s.normalBufferText(), "abcdefgh\nxy\n12345\nz");
    EXPECT_EQ(s.textBetween(0, 2, 2, 1), "cdefgh\nx");
}

TEST(TerminalScreen, ReportsTitleBellAndModes) {
    TerminalScreen s(2, 10);
    QStringList titles;
    int bells = 0;
    s.onTitle = [&](const QString& t) { titles << t; };
    s.onBell = [&] { ++bells; };
    // The first title ends with BEL and the second with ESC backslash. The BEL that closes a title
    // must not ring, so just the final one counts as a bell.
    feed(s, "\x1b]0;first\x07\x1b]2;caf\xc3\xa9\x1b\\\x07");
    EXPECT_EQ(titles, (QStringList{"first", QStringLiteral("caf\u00e9")}));
    EXPECT_EQ(s.title(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(bells, 1);

    // Hides the cursor, selects an underline shape and turns on mouse reports with drags. The
    // second feed changes all three again, which shows that the modes can be left as well as
    // entered.
    feed(s, "\x1b[?25l\x1b[4 q\x1b[?1002h");
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalScreen::CursorShape::Underline);
    EXPECT_EQ(s.mouseMode(), TerminalScreen::MouseMode::Drag);
    feed(s, "\x1b[?25h\x1b[6 q\x1b[?1002l");
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalScreen::CursorShape::Bar);
    EXPECT_EQ(s.mouseMode(), TerminalScreen::MouseMode::None);
}

// OSC 52: programs copy through the terminal; they never read the clipboard.
TEST(TerminalScreen, ProgramsWriteTheClipboardButNeverReadIt) {
    struct Case {
        QByteArray sequence;
        // Empty means that the callback must not run at all, which differs from running with empty
        // text.
        std::optional<std::pair<QString, bool>> copied; // text, also the selection
    };
    const QByteArray hello = QByteArray("h\xc3\xa9llo").toBase64();
    // These two sizes sit on either side of the limit. The limit applies to the decoded text: the
    // Base64 form of the larger accepted case is a third longer than the limit and still passes.
    const QByteArray large(qsizetype(TerminalParser::kMaxClipboardBytes), 'x');
    const QByteArray tooLarge(qsizetype(TerminalParser::kMaxClipboardBytes) + 1, 'x');
    // The letter before the second semicolon picks the target: "c" or nothing means the clipboard,
    // "p" and "s0" also the selection, and a lone "0" is dropped. A question mark asks for the
    // content and must have no effect.
    const Case cases[] = {
        {"\x1b]52;c;" + hello + "\x07", std::pair{QStringLiteral("h\u00e9llo"), false}},
        {"\x1b]52;;" + hello + "\x1b\\", std::pair{QStringLiteral("h\u00e9llo"), false}},
        {"\x1b]52;p;" + hello + "\x07", std::pair{QStringLiteral("h\u00e9llo"), true}},
        {"\x1b]52;s0;" + hello + "\x07", std::pair{QStringLiteral("h\u00e9llo"), true}},
        {"\x1b]52;c;" + large.toBase64() + "\x07", std::pair{QString::fromLatin1(large), false}},
        // Past the cap, the text is not cut short: it is dropped.
        {"\x1b]52;c;" + tooLarge.toBase64() + "\x07", std::nullopt},
        {"\x1b]52;c;" + (large + large).toBase64() + "\x07", std::nullopt},
        {"\x1b]52;c;?\x07", std::nullopt},
        {"\x1b]52;c;not base64!\x07", std::nullopt},
        {"\x1b]52;c;\x07", std::nullopt},
        {"\x1b]52;0;" + hello + "\x07", std::nullopt},
        {"\x1b]52;c\x07", std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 bytes because the sequences at the size limit are far too long to
        // print on a failure.
        SCOPED_TRACE(c.sequence.left(40).toStdString());
        TerminalScreen s(2, 10);
        std::optional<std::pair<QString, bool>> copied;
        QByteArray answers;
        s.onClipboard = [&](const QString& text, bool selection) { copied = std::pair{text, selection}; };
        s.onOutput = [&](const char* b, std::size_t n) { answers.append(b, qsizetype(n)); };
        // The plain text behind the sequence shows that the parser found its end. If a dropped
        // sequence leaked some of its payload, the row would hold more than "after".
        s.write(c.sequence + "after");
        EXPECT_EQ(copied, c.copied);
        // A reply to the question mark case would come through onOutput, so an empty buffer proves
        // that the clipboard is not reported back to the program.
        EXPECT_EQ(answers, "");
        EXPECT_EQ(rowText(s, 0), "after");
    }
}

TEST(TerminalScreen, AnswersQueriesAndEncodesInput) {
    TerminalScreen s(5, 20);
    QByteArray answers;
    QByteArray out;
    // Two separate channels: onOutput carries the terminal's own replies to queries, onInput the
    // encoded keys, paste marks and mouse events. The test keeps them apart to catch bytes sent to
    // the wrong one.
    s.onOutput = [&](const char* b, std::size_t n) { answers.append(b, qsizetype(n)); };
    s.onInput = [&](const char* b, std::size_t n) { out.append(b, qsizetype(n)); };
    feed(s, "\x1b[3;7H\x1b[6n");
    EXPECT_EQ(answers, "\x1b[3;7R");
    EXPECT_EQ(out, "");

    s.sendKey(TerminalKeys::Key::Up, TerminalKeys::NoModifier);
    EXPECT_EQ(out, "\x1b[A");
    out.clear();
    // The same key has two encodings. This mode switches the arrow from ESC [ A to ESC O A, so
    // sendKey has to consult the current state of the screen.
    feed(s, "\x1b[?1h"); // application cursor keys
    s.sendKey(TerminalKeys::Key::Up, TerminalKeys::NoModifier);
    EXPECT_EQ(out, "\x1bOA");

    out.clear();
    feed(s, "\x1b[?2004h");
    // These calls send just the marks around a paste, and with the mode on that is ESC [ 200 ~ and
    // ESC [ 201 ~.
    s.startPaste();
    s.endPaste();
    EXPECT_EQ(out, "\x1b[200~\x1b[201~");

    out.clear();
    feed(s, "\x1b[?1000h\x1b[?1006h");
    // The arguments are row then column from 0, while the report gives column then row from 1, so
    // (1, 2) becomes "3;2". Mode 1000 reports buttons and not plain movement, so the move itself
    // adds nothing to the output.
    s.mouseMove(1, 2, TerminalKeys::NoModifier);
    s.mouseButton(1, true, TerminalKeys::NoModifier);
    EXPECT_EQ(out, "\x1b[<0;3;2M");
    EXPECT_EQ(answers, "\x1b[3;7R");
}

TEST(TerminalScreen, ResizeKeepsTheCursorLineAndBringsBackHistory) {
    TerminalScreen s(4, 10);
    feed(s, "a\r\nb\r\nc\r\nd");
    // The cursor is on the last row, so the two rows above what still fits move into the
    // scrollback and the cursor goes from row 3 to row 1. Growing again takes them back and leaves
    // the history empty.
    s.resize(2, 10);
    EXPECT_EQ(screenText(s), (QStringList{"c", "d"}));
    EXPECT_EQ(s.historySize(), 2);
    EXPECT_EQ(s.cursorRow(), 1);
    s.resize(4, 6);
    EXPECT_EQ(screenText(s), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(s.historySize(), 0);
    EXPECT_EQ(s.cursorRow(), 3);
    EXPECT_EQ(s.cols(), 6);

    // A cursor waiting at the margin still wraps the next character.
    TerminalScreen w(3, 10);
    // Ten digits fill the row and leave the cursor in the last column, waiting to wrap. If the
    // resize lost that state, X would overwrite the 9 instead of continuing the line.
    feed(w, "0123456789");
    w.resize(5, 10);
    feed(w, "X");
    EXPECT_EQ(w.normalBufferText(), "0123456789X");

    // Shrinking with the cursor near the top drops the empty rows below it.
    TerminalScreen t(5, 10);
    feed(t, "top");
    t.resize(2, 10);
    // With a single line of text there is no need to scroll anything out, so the text stays on the
    // first row and the history remains empty.
    EXPECT_EQ(rowText(t, 0), "top");
    EXPECT_EQ(t.historySize(), 0);
}

TEST(TerminalScreen, DamageNamesTheChangedRows) {
    TerminalScreen s(5, 10);
    // Taking the damage also clears it. This first call discards whatever the new screen reports,
    // so the next one covers the fed text alone.
    s.takeDamage();
    feed(s, "\x1b[3;1Hx");
    auto d = s.takeDamage();
    EXPECT_EQ(d.firstRow, 2);
    EXPECT_EQ(d.lastRow, 2);
    EXPECT_FALSE(s.takeDamage().any());
    // The cursor is put on the last row, so both line feeds scroll the full screen: five rows
    // changed and two went out at the top.
    feed(s, "\x1b[5;1H\n\n");
    d = s.takeDamage();
    EXPECT_EQ(d.firstRow, 0);
    EXPECT_EQ(d.lastRow, 4);
    EXPECT_EQ(d.scrolledOut, 2);
}

TEST(TerminalScreen, TakesALargeWriteAndCharactersSplitAcrossWrites) {
    TerminalScreen s(3, 10, 100000);
    // One write far larger than a thread's stack.
    const QByteArray big = QByteArray("0123456789").repeated(3 << 20);
    // About 31 million bytes, or 3,145,728 full rows, in one call. That is also far more than the
    // scrollback of 100,000 rows, so old rows are dropped on the way.
    s.write(big);
    EXPECT_EQ(rowText(s, 0), "0123456789");
    TerminalScreen t(2, 10);
    // The first write ends after two of the three bytes of the character. The decoder has to keep
    // them until the next write.
    t.write(QByteArray("\xe4\xb8"));
    t.write(QByteArray("\xad!"));
    EXPECT_EQ(rowText(t, 0), QStringLiteral("\u4e2d!"));
}

TEST(TerminalScreen, ReflowsThePrimaryBufferOnAColumnChange) {
    // The row count stays the same through the resize, so a change in the rows comes from the new
    // width alone.
    struct Case {
        const char* name;
        int rows, cols;
        const char* input;
        int newCols;
        QStringList screen; // after the resize
        int cursorRow, cursorCol;
        const char* typed; // written after the resize: lands at the cursor
        QByteArray text;   // the buffer text at the end
    };
    // The cursor keeps its place in the text. In the case inside a wrapped line it stands on row
    // 1, column 3 of a ten-column screen, at offset 13 of the line. With six columns that is row
    // 2, column 1, so X replaces the d.
    const Case cases[] = {
        {"narrowing", 4, 10, "0123456789AB\r\nxy", 6, {"012345", "6789AB", "xy", ""}, 2, 2, "!", "0123456789AB\nxy!"},
        {"widening", 4, 5, "abcdefgh\r\nxy", 10, {"abcdefgh", "xy", "", ""}, 1, 2, "!", "abcdefgh\nxy!"},
        {"words keep their spaces at a cut", 3, 20, "hello world", 6, {"hello", "world", ""}, 1, 5, "s", "hello worlds"},
        {"a wide character moves to the next row", 3, 8, "abcd\xe4\xb8\xad" "f", 5,
         {"abcd", QStringLiteral("\u4e2d") + "f", ""}, 1, 3, "!", QByteArray("abcd\xe4\xb8\xad" "f!")},
        {"a line exactly the new width", 3, 10, "abcdefgh\r\n", 8, {"abcdefgh", "", ""}, 1, 0, "x", "abcdefgh\nx"},
        {"the cursor inside a wrapped line", 3, 10, "0123456789abcde\x1b[2;4H", 6, {"012345", "6789ab", "cde"}, 2, 1, "X",
         "0123456789abcXe"},
        {"the cursor past the end of its line", 3, 10, "$ ", 4, {"$", "", ""}, 0, 2, "ls", "$ ls"},
        {"a cursor waiting at the margin, narrowing", 3, 10, "0123456789", 4, {"0123", "4567", "89"}, 2, 2, "X",
         "0123456789X"},
        {"a cursor waiting at the margin, to a multiple", 3, 10, "0123456789", 5, {"01234", "56789", ""}, 2, 0, "X",
         "0123456789X"},
        {"a cursor waiting at the margin, widening", 3, 5, "01234", 10, {"01234", "", ""}, 0, 5, "X", "01234X"},
        {"rows above the cursor go to the scrollback", 3, 10, "aaaaaaaaaaaa\r\nbbbbbbbbbbbb\r\nc", 4, {"bbbb", "bbbb", "c"},
         2, 1, "!", "aaaaaaaaaaaa\nbbbbbbbbbbbb\nc!"},
        {"scrollback lines come back on widening", 3, 4, "aaaaaa\r\nbbbbbb\r\ncc", 8, {"aaaaaa", "bbbbbb", "cc"}, 2, 2, "!",
         "aaaaaa\nbbbbbb\ncc!"},
        {"a double-width row is cut, not re-flowed", 3, 4, "abcdef\x1b#6\r", 8, {"abcd", "ef", ""}, 1, 0, "!", "abcd\n!f"},
        {"empty rows below the cursor are dropped", 4, 10, "\x1b[2J\x1b[Hone two three", 5, {"one t", "wo th", "ree", ""}, 2,
         3, "!", "one two three!"},
    };
    for (const auto& c : cases) {
        TerminalScreen s(c.rows, c.cols);
        feed(s, c.input);
        s.resize(c.rows, c.newCols);
        EXPECT_EQ(s.cols(), c.newCols) << c.name;
        EXPECT_EQ(screenText(s), c.screen) << c.name;
        EXPECT_EQ(s.cursorRow(), c.cursorRow) << c.name;
        EXPECT_EQ(s.cursorCol(), c.cursorCol) << c.name;
        // Typing after the resize checks more than the cursor numbers: the text must continue the
        // right line without a break or an extra space, even when the cursor was waiting at the
        // margin.
        feed(s, c.typed);
        EXPECT_EQ(s.normalBufferText(), c.text) << c.name;
    }
}

TEST(TerminalScreen, ReflowKeepsCellsAndMarks) {
    TerminalScreen s(4, 8);
    // A blue background to the end of the line, a wide character, a cluster.
    feed(s, "\x1b[1;31mab\x1b[0me\xcc\x81\x1b[44m\x1b[K\x1b[0m\r\nxyz\xe4\xb8\xad\xe4\xb8\xad");
    // Makes sure that the coloured blanks reach the last column before the resize; otherwise the
    // checks further down would prove nothing about them.
    ASSERT_TRUE(s.row(0).cells[7].pen.bg == CellColor::indexed(4));
    // With four columns the first line becomes three letters and one blue blank. The second
    // becomes "xyz" with an unused column, then the two wide characters, which fill a row exactly.
    s.resize(4, 4);
    // The cursor, after the last character, takes a row of its own.
    EXPECT_EQ(screenText(s), (QStringList{QStringLiteral("abe\u0301"), "xyz", QStringLiteral("\u4e2d\u4e2d"), ""}));
    EXPECT_EQ(s.cursorRow(), 3);
    const auto& first = s.row(0);
    EXPECT_EQ(first.cells[0].pen.fg, CellColor::indexed(1));
    EXPECT_TRUE(first.cells[1].pen.attrs & CellAttr::Bold);
    EXPECT_EQ(s.cellText(first.cells[2]), QStringLiteral("e\u0301"));
    // The coloured blanks fill the row the text takes, and no more.
    EXPECT_EQ(first.cells[3].pen.bg, CellColor::indexed(4));
    EXPECT_FALSE(first.wrapped);
    // The wide character that did not fit left the last column empty.
    EXPECT_TRUE(s.row(1).wrapped);
    EXPECT_TRUE(s.row(1).padded);
    // A wide character takes two cells, the character itself and a tail to its right, and the
    // reflow has to move them as a pair.
    EXPECT_TRUE(s.row(2).cells[0].isWide());
    EXPECT_TRUE(s.row(2).cells[1].isWideTail());
    EXPECT_EQ(s.normalBufferText(), QStringLiteral("abe\u0301\nxyz\u4e2d\u4e2d").toUtf8());
}

TEST(TerminalScreen, ShrinkingThenGrowingRestoresTheRows) {
    TerminalScreen s(6, 12);
    const char* input =
        "first line that wraps around\r\n\x1b[32mgreen\x1b[0m \xe4\xb8\xad\xe6\x96\x87 wide text here\r\n"
        "short\r\n\r\n\x1b[7mreverse\x1b[0m\r\n$ ";
    feed(s, input);
    // Holds copies of the lines, scrollback included, because the resizes below rebuild the rows
    // they are compared with.
    std::vector<TerminalLine> before;
    for (int i = 0; i < s.historySize() + s.rows(); ++i)
        before.push_back(s.lineAt(i));
    const QByteArray text = s.normalBufferText();
    const int cursorRow = s.cursorRow(), cursorCol = s.cursorCol();

    // Each width starts from the result of the one before, so a lost space or line end would carry
    // on and show up in a later step.
    for (int cols : {5, 7, 3, 9}) {
        s.resize(6, cols);
        EXPECT_EQ(s.normalBufferText(), text) << cols;
    }
    s.resize(6, 12);
    EXPECT_EQ(s.normalBufferText(), text);
    EXPECT_EQ(s.cursorRow(), cursorRow);
    EXPECT_EQ(s.cursorCol(), cursorCol);
    ASSERT_EQ(s.historySize() + s.rows(), int(before.size()));
    for (int i = 0; i < int(before.size()); ++i) {
        const auto& line = s.lineAt(i);
        EXPECT_EQ(s.lineText(line), s.lineText(before[std::size_t(i)])) << i;
        EXPECT_EQ(line.wrapped, before[std::size_t(i)].wrapped) << i;
        // The number of stored cells after the text may differ once a line was rebuilt, so the
        // cells are compared up to the shorter used length.
        const int n = std::min(line.usedLength(), before[std::size_t(i)].usedLength());
        for (int c = 0; c < n; ++c) {
            EXPECT_EQ(line.cells[std::size_t(c)].pen, before[std::size_t(i)].cells[std::size_t(c)].pen) << i << ' ' << c;
            EXPECT_EQ(line.cells[std::size_t(c)].ch, before[std::size_t(i)].cells[std::size_t(c)].ch) << i << ' ' << c;
        }
    }
}

TEST(TerminalScreen, ReflowRespectsTheScrollbackLimit) {
    TerminalScreen s(2, 8, 4);
    // Six lines of seven digits, each ended by a line break, make seven rows. Two show and five
    // went out, of which the limit keeps four, so the base starts at 1.
    for (int i = 1; i <= 6; ++i)
        s.write(QByteArray(7, char('0' + i)) + "\r\n");
    ASSERT_EQ(s.historySize(), 4);
    ASSERT_EQ(s.historyBase(), 1);
    // Each line takes two rows now: the oldest rows are dropped.
    s.resize(2, 4);
    EXPECT_EQ(s.historySize(), 4);
    // Five kept lines of seven digits now take ten rows, and the cursor row makes eleven. Two
    // show, four are kept and five are dropped, which moves the base from 1 to 6.
    EXPECT_EQ(s.historyBase(), 6);
    EXPECT_EQ(screenText(s), (QStringList{"666", ""}));
    // The cut can fall inside a line: of the 4s just the second row, with three digits, is left,
    // and it now reads as a line of its own.
    EXPECT_EQ(s.normalBufferText(), "444\n5555555\n6666666");
    s.resize(2, 8);
    // Widening joins what is left but cannot recover dropped rows: three lines and the cursor row
    // make four rows, two of them in the scrollback.
    EXPECT_EQ(s.historySize(), 2);
    EXPECT_EQ(s.normalBufferText(), "444\n5555555\n6666666");
}

TEST(TerminalScreen, TheAlternateScreenIsCutWhileThePrimaryReflows) {
    TerminalScreen s(3, 10);
    feed(s, "0123456789abc\r\n$ ");
    feed(s, "\x1b[?1049h\x1b[HABCDEFGHIJKL\x1b[3;1Hbottom");
    s.resize(3, 5);
    // The alternate rows lose what lies right of column 5 and are not joined or wrapped again.
    // Widening later does not restore the cut letters, while the primary text stays complete.
    EXPECT_EQ(screenText(s), (QStringList{"ABCDE", "KL", "botto"}));
    EXPECT_EQ(s.normalBufferText(), "0123456789abc\n$");
    s.resize(3, 10);
    EXPECT_EQ(screenText(s), (QStringList{"ABCDE", "KL", "botto"}));
    feed(s, "\x1b[?1049l");
    EXPECT_EQ(screenText(s), (QStringList{"0123456789", "abc", "$"}));
    // The primary cursor was kept after the blank that follows the dollar sign, although that
    // blank does not show in the text until something is written behind it.
    feed(s, "ls");
    EXPECT_EQ(s.normalBufferText(), "0123456789abc\n$ ls");
}

TEST(TerminalScreen, AWideCharacterThatDoesNotFitWrapsWithoutASpace) {
    TerminalScreen s(3, 6);
    feed(s, "abcde\xe4\xb8\xad" "f");
    // Five letters leave one free column, too few for the wide character. That column is marked as
    // padding, which lets the joined text leave it out instead of showing a space.
    EXPECT_TRUE(s.row(0).wrapped);
    EXPECT_TRUE(s.row(0).padded);
    EXPECT_EQ(s.normalBufferText(), QByteArray("abcde\xe4\xb8\xad" "f"));
    s.resize(3, 8);
    EXPECT_EQ(rowText(s, 0), QStringLiteral("abcde\u4e2d") + "f");
    // With no room for two columns the character keeps one.
    s.resize(3, 1);
    EXPECT_EQ(s.normalBufferText(), QByteArray("abcde\xe4\xb8\xad" "f"));
    // Each character has a row of its own, the letters a to e are in the scrollback, and the
    // cursor takes the empty last row after f.
    EXPECT_EQ(screenText(s), (QStringList{QStringLiteral("\u4e2d"), "f", ""}));
}

// A line goes into the scrollback with its cells up to the last one that
// shows something: text, a background, reverse video or a wide character's
// right half; trailing cells that show nothing are left out.
TEST(TerminalScreen, TheScrollbackKeepsCellsUpToTheLastThatShows) {
    struct Case {
        const char* name;
        const char* row; // written on a row 40 columns wide, then scrolled off
        int kept;
    };
    // The expected counts are columns up to and including the last visible cell. A blank with a
    // background written at column 33 keeps 33 cells, and a wide character at column 17 also
    // covers column 18 and keeps 18.
    const Case cases[] = {
        {"text", "abc", 3},
        {"nothing", "", 0},
        {"text in the last column", "\x1b[40Gz", 40},
        {"a blank with a background far out", "a\x1b[41m\x1b[33G \x1b[0m", 33},
        {"a reverse-video blank", "a\x1b[7m\x1b[20G \x1b[0m", 20},
        {"a coloured blank left by an erase", "ab\x1b[44m\x1b[K\x1b[0m", 40},
        {"a wide character at the end", "\x1b[17G\xe4\xb8\xad", 18},
        {"a foreground colour alone shows nothing", "a\x1b[31m\x1b[30G\x1b[X\x1b[0m", 1},
    };
    for (const auto& c : cases) {
        TerminalScreen s(2, 40, 10);
        feed(s, c.row);
        // On two rows the first line feed moves to the second row and the next one scrolls the
        // first row out, so exactly one line enters the scrollback.
        feed(s, "\r\n\n");
        ASSERT_EQ(s.historySize(), 1) << c.name;
        EXPECT_EQ(int(s.lineAt(0).cells.size()), c.kept) << c.name;
    }
}

namespace {

// A letter with two marks, a different one for each n below 26 × 112 × 112.
QString distinctCluster(int n) {
    // Treats n as a number with mixed digits: the letter changes fastest, then the first mark,
    // then the second. For n = 69,999 this gives letter 7 (h), first mark 0x304 and second mark
    // 0x318.
    return QString(QChar(u'a' + n % 26)) + QChar(char16_t(0x300 + n / 26 % 112)) +
           QChar(char16_t(0x300 + n / 26 / 112 % 112));
}

} // namespace

TEST(TerminalScreen, MarksStayOnAfterFloodsOfOtherClusters) {
    TerminalScreen s(4, 20, 50);
    const QStringList kept = {QStringLiteral("h1\u0301"), QStringLiteral("h2\u0302"), QStringLiteral("h3\u0303"),
                              QStringLiteral("A\u0301\u0302 kept")};
    // Six line breaks on four rows scroll three rows out. The three h lines are then in the
    // scrollback and the fourth text is on the top row, outside the region set next.
    s.write((kept.join("\r\n") + "\r\n\r\n\r\n").toUtf8());
    ASSERT_EQ(s.historySize(), 3);
    // More distinct clusters (a letter with two marks) than a screen keeps
    // numbers for, each scrolled away by the next; the top rows and the
    // scrollback stay.
    s.write("\x1b[3;4r\x1b[4;1H");
    QByteArray flood;
    for (int n = 0; n < 70'000; ++n)
        flood += (distinctCluster(n) + "\r\n").toUtf8();
    s.write(flood);
    // Resets the region and moves to the last row, which the final line break of the flood left
    // empty. The last flooded cluster stays one row above.
    s.write("\x1b[r\x1b[4;1H");
    s.write("v\xe2\x83\x97 x\xe1\xaa\xb0"); // marks the flood never used

    EXPECT_EQ(rowText(s, 3), QStringLiteral("v\u20d7 x\u1ab0"));
    // What still shows kept its marks while the clusters gone made room.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.lineText(s.lineAt(i)), kept[i]);
    EXPECT_EQ(rowText(s, 0), kept[3]);
    EXPECT_EQ(rowText(s, 2), distinctCluster(69'999));
}

TEST(TerminalScreen, MarksComeBackOnceTheClustersShownHaveScrolledAway) {
    // A scrollback that holds more clusters than a screen numbers: while
    // they show, a new one loses its marks.
    TerminalScreen s(4, 80, 1000);
    // At one column each, 70,000 clusters fill 875 rows of 80, less than the scrollback limit, so
    // they are all still held when the next text arrives.
    QByteArray clusters;
    for (int n = 0; n < 70'000; ++n)
        clusters += distinctCluster(n).toUtf8();
    s.write(clusters + "\r\n");
    s.write("n\xcc\xa3\xcc\x83\r\n");
    // After the two line breaks the cursor is on the last row, so the line before it is the third
    // visible one, at history size plus 2.
    EXPECT_EQ(s.lineText(s.lineAt(s.historySize() + 2)), "n");

    // Plain lines push them all out of the scrollback.
    QByteArray lines;
    // More lines than the 1000 rows of scrollback and 4 rows of screen hold together, so no row
    // with an earlier cluster is left.
    for (int n = 0; n < 1200; ++n)
        lines += QByteArray::number(n) + "\r\n";
    s.write(lines);
    s.write("n\xcc\xa3\xcc\x83");
    EXPECT_EQ(rowText(s, 3), QStringLiteral("n\u0323\u0303"));
}
