// Byte streams that once crashed or hung the terminal, and the places where
// the terminal follows xterm: each checked through what the screen shows.
#include "vt/TerminalScreen.h"
#include "vt/ScreenText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace kestro;

namespace {

// Passes the length along with the bytes, so zero bytes inside the stream reach the terminal
// instead of ending it. The random input below needs this.
void feedStream(TerminalScreen& s, const std::string& bytes) { s.write(bytes.data(), bytes.size()); }

// Everything a view or a snapshot reads back, read once.
void readEverything(const TerminalScreen& s) {
    // Goes through the scrollback and then the visible rows with one index. The values are thrown
    // away, since the point is that each read completes on whatever state the stream left behind.
    for (int i = 0; i < s.historySize() + s.rows(); ++i) {
        const auto& line = s.lineAt(i);
        (void)s.lineText(line);
        for (const auto& cell : line.cells)
            (void)s.cellText(cell);
    }
    (void)s.normalBufferText();
    (void)s.textBetween(s.historyBase(), 0, s.historyBase() + s.historySize() + s.rows(), s.cols());
}

} // namespace

// The first parameter switches on bold and the repeated ones italic. Both must hold for short and
// very long sequences alike, whatever number of the later parameters is ignored.
TEST(TerminalStreams, ManyParametersAreReadUpToACapAndTheRestIgnored) {
    for (int count : {16, 17, 18, 31, 32, 33, 100, 1000}) {
        TerminalScreen s(3, 20);
        std::string seq = "\x1b[1";
        // Starts at 1 because the sequence already holds its first number, so count is the total
        // number of parameters.
        for (int i = 1; i < count; ++i)
            seq += ";3";
        feedStream(s, seq + "mX");
        const Cell& cell = s.row(0).cells[0];
        EXPECT_EQ(s.cellText(cell), "X") << count;
        EXPECT_TRUE(cell.pen.attrs & CellAttr::Bold) << count;
        EXPECT_TRUE(cell.pen.attrs & CellAttr::Italic) << count;
        // The same numbers in a sequence with colons, and as modes.
        std::string colons = "\x1b[4";
        std::string modes = "\x1b[?25";
        for (int i = 1; i < count; ++i) {
            colons += ":3";
            modes += ";25";
        }
        feedStream(s, colons + "mY" + modes + "l");
        EXPECT_EQ(s.row(0).cells[1].pen.underline(), 3) << count;
        EXPECT_FALSE(s.cursorVisible()) << count;
    }

    // Two true colours and renditions: seventeen parameters.
    TerminalScreen s(2, 10);
    // Each colour uses five of the parameters. If reading stopped too early, the blink, reverse
    // and strike at the end would be missing.
    feedStream(s, "\x1b[0;1;3;4;38;2;10;20;30;48;2;40;50;60;5;7;9mA");
    const Pen pen = s.row(0).cells[0].pen;
    EXPECT_EQ(pen.fg, CellColor::rgb(10, 20, 30));
    EXPECT_EQ(pen.bg, CellColor::rgb(40, 50, 60));
    // The full attribute value is compared here, so an extra bit would fail as well. The underline
    // style is a number stored above the flags, and style 1 is the single line.
    EXPECT_EQ(pen.attrs, CellAttr::Bold | CellAttr::Italic | (1 << CellAttr::UnderlineShift) | CellAttr::Blink |
                             CellAttr::Reverse | CellAttr::Strike);

    // Numbers past any screen saturate and land on the last row and column.
    feedStream(s, "\x1b[99999999999999999999;99999999999999999999HZ");
    // Nine blanks and the letter put Z in column 10 of the second and last row.
    EXPECT_EQ(s.lineText(s.row(1)), "         Z");
}

TEST(TerminalStreams, AScrollRegionBelowTheShrunkScreenIsReset) {
    // Each of these moves or scrolls rows in its own way: line feeds, deleted and inserted lines,
    // reverse index with scrolling up and down, and addressing in origin mode.
    for (const char* after : {"\n\n\n", "\x1b[M\x1b[L\n", "\x1bM\x1bM\x1b[S\x1b[T", "\x1b[?6h\x1b[20Hx\n\n"}) {
        TerminalScreen s(24, 40);
        // The region covers rows 15 to 20 and the cursor is inside it. After the resize to five
        // rows no part of the region is left on the screen.
        feedStream(s, "\x1b[15;20r\x1b[18;1Hregion");
        s.resize(5, 40);
        feedStream(s, after);
        // Origin mode is switched off first, because one of the inputs turned it on and row 5 must
        // mean the last row of the screen. The line feed then scrolls, which moves "end" to row
        // index 3.
        feedStream(s, "\x1b[?6l\x1b[5;1H\x1b[2Kend\n");
        EXPECT_EQ(s.lineText(s.row(3)), "end") << after;
        EXPECT_LT(s.cursorRow(), 5);
        readEverything(s);
    }
    // Down to one row and one column, and back.
    TerminalScreen s(10, 10);
    feedStream(s, "\x1b[3;8r\x1b[5;5Habc\x1b[?69h\x1b[2;6s");
    s.resize(1, 1);
    // The literal is split before D because D is a hexadecimal digit and would otherwise be read
    // as part of the escape \x1b.
    feedStream(s, "\n\x1b[L\x1b[M\x1b[@\x1b[Pxyz\x1b[b\x1b" "D\x1bM");
    s.resize(10, 1000);
    feedStream(s, "\x1b[10;1000Hq\n");
    readEverything(s);
    // The line feed on the tenth row scrolls and does not move the cursor past the bottom, so the
    // region has to fit the larger screen again.
    EXPECT_EQ(s.cursorRow(), 9);
}

TEST(TerminalStreams, InvalidUtf8ShowsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string input;
        QString row;
    };
    const QString r = QStringLiteral("\uFFFD");
    // A sequence that was valid until it was cut short gives one replacement character, while
    // bytes that cannot belong to a valid one give one each. The overlong case has two and three
    // such bytes, five in total. In the last case the carriage return moves back, so the
    // exclamation mark overwrites the single replacement.
    const Case cases[] = {
        {"a byte that never starts a character", "a\xff" "b", "a" + r + "b"},
        {"a stray continuation byte", "\x80" "b", r + "b"},
        {"a character cut short by ASCII", "\xe4\xb8" "b", r + "b"},
        {"a character cut short by another", "\xe4\xc3\xa9", r + QStringLiteral("\u00e9")},
        {"an overlong form", "\xc0\xaf\xe0\x80\xaf", r + r + r + r + r},
        {"a surrogate", "\xed\xa0\x80", r + r + r},
        {"past the last code point", "\xf4\x90\x80\x80", r + r + r + r},
        {"a control cuts a character short", "\xf0\x9f\x98\r!", "!" + r.mid(1)},
    };
    for (const auto& c : cases) {
        TerminalScreen s(2, 10);
        feedStream(s, c.input);
        EXPECT_EQ(s.lineText(s.row(0)), c.row) << c.name;
    }

    // Random bytes, as cat of a binary file prints, then every read-back.
    std::mt19937 random(17);
    // The generator has a fixed seed, so a failure can be repeated. It is not seeded again between
    // rounds, so the rounds get different bytes.
    for (int round = 0; round < 4; ++round) {
        TerminalScreen s(10, 30, 200);
        std::string junk(1 << 16, '\0');
        for (auto& byte : junk)
            byte = char(random() & 0xFF);
        feedStream(s, junk);
        readEverything(s);
        EXPECT_FALSE(s.normalBufferText().isEmpty());
    }
}

TEST(TerminalStreams, RepeatCopiesOnlyACharacterThatWasWritten) {
    struct Case {
        const char* name;
        std::string input;
        QStringList rows; // of a 3 × 6 screen
    };
    // The repeat count is limited to the 18 cells of the screen. With the x already written that
    // makes 19 characters, or three full rows and one more x. The first row scrolls out, which
    // leaves two full rows and a single x.
    const Case cases[] = {
        {"as the first output", "\x1b[5b", {"", "", ""}},
        {"after a lone combining mark", "\xcc\x81\x1b[5b", {"", "", ""}},
        {"the base character, not its mark", "a\xcc\x81\x1b[2b", {QStringLiteral("a\u0301aa"), "", ""}},
        {"a wide character", "\xe4\xb8\xad\x1b[2b", {QStringLiteral("\u4e2d\u4e2d\u4e2d"), "", ""}},
        {"a count past the screen stops at its size", "x\x1b[65535b", {"xxxxxx", "xxxxxx", "x"}},
        // Only right after the character, and once, as xterm.
        {"after a control", "y\r\n\x1b[3b", {"y", "", ""}},
        {"after another repeat", "z\x1b[b\x1b[b", {"zz", "", ""}},
    };
    for (const auto& c : cases) {
        TerminalScreen s(3, 6);
        feedStream(s, c.input);
        EXPECT_EQ(screenText(s), c.rows) << c.name;
    }
}

TEST(TerminalStreams, ACharacterSplitBetweenWritesIsJoined) {
    // The literal is cut wherever the next letter is a hexadecimal digit, such as c, d or e, since
    // it would otherwise extend the escape before it.
    const std::string text = "ab\xc3\xa9" "c\xe4\xb8\xad" "d\xf0\x9f\x98\x80" "e\xe2\x82\xac\x1b[1mf\xcc\x81";
    TerminalScreen whole(2, 30);
    feedStream(whole, text);
    // Includes both ends, where one of the two writes is empty, and cuts inside the escape
    // sequence and between a letter and its combining mark.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        TerminalScreen split(2, 30);
        feedStream(split, text.substr(0, at));
        feedStream(split, text.substr(at));
        EXPECT_EQ(screenText(split), screenText(whole)) << at;
        EXPECT_EQ(split.cursorCol(), whole.cursorCol()) << at;
    }
    // The extreme case, one byte per write, so that a character of four bytes has to be kept
    // across four calls.
    TerminalScreen bytes(2, 30);
    for (char byte : text)
        bytes.write(&byte, 1);
    EXPECT_EQ(screenText(bytes), screenText(whole));
    // The comparisons above only show that the screens agree with each other. This one ties them
    // to the expected text.
    EXPECT_EQ(screenText(whole).first(), QStringLiteral("ab\u00e9c\u4e2dd\U0001F600e\u20acf\u0301"));
}

TEST(TerminalStreams, FollowsXtermWhereOthersDiffer) {
    struct Case {
        const char* name;
        std::string input;
        QStringList rows; // of a 3 × 10 screen
    };
    // In the mode 47 cases the cursor is shared by both screens: xy starts at column 3, after the
    // hidden "abc", and back on the primary screen z follows at column 5.
    const Case cases[] = {
        // The cursor waits in the last column; erasing, inserting or
        // deleting there ends the wait, so the next character stays.
        {"erase in line ends a pending wrap", "0123456789\x1b[KX", {"012345678X", "", ""}},
        {"erase in display", "0123456789\x1b[JX", {"012345678X", "", ""}},
        {"erase characters", "0123456789\x1b[XX", {"012345678X", "", ""}},
        {"insert characters", "0123456789\x1b[@X", {"012345678X", "", ""}},
        {"delete characters", "0123456789\x1b[PX", {"012345678X", "", ""}},
        {"the saved cursor keeps a pending wrap", "0123456789\x1b" "7\x1b[3;3H\x1b" "8X", {"0123456789", "X", ""}},
        {"deleting the left half of a wide character", "a\xe4\xb8\xad" "b\x1b[1;2H\x1b[P", {"a b", "", ""}},
        {"deleting its right half", "a\xe4\xb8\xad" "b\x1b[1;3H\x1b[P", {"a b", "", ""}},
        {"inserting inside a wide character", "a\xe4\xb8\xad" "b\x1b[1;3H\x1b[@", {"a   b", "", ""}},
        {"mode 47 switches without clearing", "abc\x1b[?47hxy", {"   xy", "", ""}},
        {"and back", "abc\x1b[?47hxy\x1b[?47lz", {"abc  z", "", ""}},
        // Text written protected (DECSCA) stays through selective erase.
        {"selective erase in line", "\x1b[1\"qdecsca\x1b[0\"q\x1b[?2Kdecsel", {"decscadecs", "el", ""}},
        {"from the line's start", "\x1b[1\"qab\x1b[0\"qcd\x1b[?1KX", {"ab  X", "", ""}},
        {"in display", "\x1b[1\"qab\x1b[2\"qcd\r\nef\x1b[?2JX", {"ab", "  X", ""}},
        {"SGR 0 leaves the protection", "\x1b[1\"q\x1b[0mab\x1b[?2KX", {"abX", "", ""}},
        {"plain erase takes protected text too", "\x1b[1\"qab\x1b[2KX", {"  X", "", ""}},
    };
    for (const auto& c : cases) {
        TerminalScreen s(3, 10);
        feedStream(s, c.input);
        EXPECT_EQ(screenText(s), c.rows) << c.name;
    }

    struct PenCase {
        const char* name;
        std::string input; // the pen of the cell written last: 'A'
        CellColor fg;
        std::uint16_t attrs;
    };
    // A colour that is out of range leaves the earlier one in place, but its parameters are still
    // used up. After 38;2;1;2;300 the final 1 is read as bold and not as part of the colour.
    const PenCase pens[] = {
        {"conceal", "\x1b[8mA", {}, CellAttr::Conceal},
        {"and reveal", "\x1b[8;28mA", {}, 0},
        {"a true colour with an empty colour space", "\x1b[38:2::10:20:30mA", CellColor::rgb(10, 20, 30), 0},
        {"with a colour space", "\x1b[38:2:0:10:20:30mA", CellColor::rgb(10, 20, 30), 0},
        {"and without", "\x1b[38:2:10:20:30mA", CellColor::rgb(10, 20, 30), 0},
        {"an indexed colour with colons", "\x1b[38:5:99mA", CellColor::indexed(99), 0},
        {"an index past the palette is ignored", "\x1b[31m\x1b[38;5;300mA", CellColor::indexed(1), 0},
        {"and so is a component past 255", "\x1b[31m\x1b[38;2;1;2;300;1mA", CellColor::indexed(1), CellAttr::Bold},
        {"with colons", "\x1b[31m\x1b[38:5:256mA", CellColor::indexed(1), 0},
    };
    for (const auto& c : pens) {
        TerminalScreen s(2, 10);
        feedStream(s, c.input);
        const Pen pen = s.row(0).cells[0].pen;
        EXPECT_EQ(pen.fg, c.fg) << c.name;
        EXPECT_EQ(pen.attrs, c.attrs) << c.name;
    }
}

TEST(TerminalStreams, AnswersReportsAndEncodesInputByMode) {
    struct Case {
        const char* name;
        std::string input;
        QByteArray answer;
    };
    // In origin mode the position is reported relative to the region: row 2 of a region that
    // starts at row 3 is answered as 2. In the mode reports 1 means set, 2 reset and 0 unknown.
    const Case cases[] = {
        {"primary device attributes", "\x1b[c", "\x1b[?1;2c"},
        {"secondary device attributes", "\x1b[>c", "\x1b[>0;100;0c"},
        {"status", "\x1b[5n", "\x1b[0n"},
        {"cursor position in origin mode", "\x1b[3;6r\x1b[?6h\x1b[2;4H\x1b[6n", "\x1b[2;4R"},
        {"a mode's state", "\x1b[?2004h\x1b[?2004$p\x1b[?1049$p\x1b[?9999$p", "\x1b[?2004;1$y\x1b[?1049;2$y\x1b[?9999;0$y"},
        {"the renditions", "\x1b[1;4;38;5;3m\x1bP$qm\x1b\\", "\x1bP1$r0;1;4;38;5;3m\x1b\\"},
        {"the scroll region", "\x1b[2;5r\x1bP$qr\x1b\\", "\x1bP1$r2;5r\x1b\\"},
        {"a setting it does not know", "\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
        {"the background colour", "\x1b]11;?\x07", "\x1b]11;rgb:0000/0000/0000\x07"},
        {"both colours, ended as asked", "\x1b]10;?;?\x1b\\",
         "\x1b]10;rgb:ffff/ffff/ffff\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"a colour set, not asked for", "\x1b]11;#102030\x07", ""},
    };
    for (const auto& c : cases) {
        TerminalScreen s(10, 20);
        QByteArray out;
        s.onOutput = [&](const char* b, std::size_t n) { out.append(b, qsizetype(n)); };
        feedStream(s, c.input);
        EXPECT_EQ(out, c.answer) << c.name;
    }

    // The screen is 300 columns wide so that the last check can use a column that does not fit the
    // oldest mouse encoding.
    TerminalScreen s(30, 300);
    QByteArray out;
    s.onInput = [&](const char* b, std::size_t n) { out.append(b, qsizetype(n)); };
    // Clears the buffer before running the action, so the returned bytes come from that action
    // alone and not from an earlier one.
    auto sent = [&](auto&& action) {
        out.clear();
        action();
        return out;
    };
    using namespace TerminalKeys;
    // Focus changes are silent until the program asks for them with mode 1004.
    EXPECT_EQ(sent([&] { s.focusIn(); }), "");
    feedStream(s, "\x1b[?1004h");
    EXPECT_EQ(sent([&] { s.focusIn(); }), "\x1b[I");
    EXPECT_EQ(sent([&] { s.focusOut(); }), "\x1b[O");
    // The modifier is sent as 1 plus its bits: Control is 4, which gives 5, and Shift is 1, which
    // gives 2 in the next check.
    EXPECT_EQ(sent([&] { s.sendKey(Key::Up, Control); }), "\x1b[1;5A");
    EXPECT_EQ(sent([&] { s.sendKey(Key::Delete, Shift); }), "\x1b[3;2~");
    EXPECT_EQ(sent([&] { s.sendKey(functionKey(1), NoModifier); }), "\x1bOP");
    EXPECT_EQ(sent([&] { s.sendKey(Key::Tab, Shift); }), "\x1b[Z");
    EXPECT_EQ(sent([&] { s.sendKey(Key::Keypad5, NoModifier); }), "5");
    feedStream(s, "\x1b=");
    EXPECT_EQ(sent([&] { s.sendKey(Key::Keypad5, NoModifier); }), "\x1bOu");
    EXPECT_EQ(sent([&] { s.sendChar(U'c', Control); }), "\x03");
    EXPECT_EQ(sent([&] { s.sendChar(U'x', Alt); }), "\x1bx");
    // Control and i would give byte 9, the same as Tab. The longer form, with the code 105 of the
    // letter and modifier 5, keeps the two apart.
    EXPECT_EQ(sent([&] { s.sendChar(U'i', Control); }), "\x1b[105;5u");

    // Mouse reports in each encoding: a press, a drag and a release.
    feedStream(s, "\x1b[?1002h");
    // Each value is sent as one byte with 32 added. The press at row 1, column 2 has button 0,
    // column 3 and row 2, which become a space, # and a double quote. A drag adds 32 more to the
    // button, giving @, and a release is button 3, giving #.
    EXPECT_EQ(sent([&] {
        s.mouseMove(1, 2, NoModifier);
        s.mouseButton(1, true, NoModifier);
        s.mouseMove(1, 3, NoModifier);
        s.mouseButton(1, false, NoModifier);
    }),
              "\x1b[M #\"\x1b[M@$\"\x1b[M#$\"");
    feedStream(s, "\x1b[?1006h");
    // Here the values are plain decimals and a final m marks the release, so the button stays
    // known. The right button is 2 and Control adds 16, which makes 18; button 5 is a wheel step
    // and is sent as 65.
    EXPECT_EQ(sent([&] {
        s.mouseButton(3, true, Control);
        s.mouseButton(3, false, Control);
        s.mouseButton(5, true, NoModifier);
    }),
              "\x1b[<18;4;2M\x1b[<18;4;2m\x1b[<65;4;2M");
    feedStream(s, "\x1b[?1006l\x1b[?1015h");
    // This form writes decimals but keeps the added 32 on the button, so the middle button, 1,
    // becomes 33.
    EXPECT_EQ(sent([&] { s.mouseButton(2, true, NoModifier); }), "\x1b[33;4;2M");
    // Columns past what X10's bytes hold are not reported in that form.
    feedStream(s, "\x1b[?1015l");
    // Column 250 would need the value 250 + 1 + 32 = 283, which does not fit in one byte. Both the
    // move and the release are left out instead of being sent with a wrong column.
    EXPECT_EQ(sent([&] {
        s.mouseMove(1, 250, NoModifier);
        s.mouseButton(2, false, NoModifier);
    }),
              "");
}
