#include "vt/TerminalScreen.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QString rowText(const TerminalScreen& s, int r) { return s.lineText(s.row(r)); }

QStringList screenText(const TerminalScreen& s) {
    QStringList out;
    for (int r = 0; r < s.rows(); ++r)
        out << rowText(s, r);
    return out;
}

void feed(TerminalScreen& s, const char* text) { s.write(QByteArray(text)); }

} // namespace

TEST(TerminalScreen, FedTextReadsBackAsScreenText) {
    struct Case {
        const char* name;
        const char* input;
        QStringList rows; // of a 4 × 10 screen
    };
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
        TerminalScreen s(4, 10);
        feed(s, c.input);
        EXPECT_EQ(screenText(s), c.rows) << c.name;
    }
}

TEST(TerminalScreen, KeepsRenditionAndColoursPerCell) {
    TerminalScreen s(2, 20);
    feed(s, "\x1b[1;3;4;7mA\x1b[0m\x1b[31mB\x1b[38;5;200mC\x1b[38;2;1;2;3;48;2;4;5;6mD\x1b[39;49mE\x1b[4:3mF\x1b[0;9mG");
    const auto& cells = s.row(0).cells;
    const Pen a = cells[0].pen;
    EXPECT_EQ(a.attrs & (CellAttr::Bold | CellAttr::Italic | CellAttr::Reverse),
              CellAttr::Bold | CellAttr::Italic | CellAttr::Reverse);
    EXPECT_EQ(a.underline(), 1);
    EXPECT_EQ(cells[1].pen.fg, CellColor::indexed(1));
    EXPECT_EQ(cells[1].pen.attrs, 0);
    EXPECT_EQ(cells[2].pen.fg, CellColor::indexed(200));
    EXPECT_EQ(cells[3].pen.fg, CellColor::rgb(1, 2, 3));
    EXPECT_EQ(cells[3].pen.bg, CellColor::rgb(4, 5, 6));
    EXPECT_TRUE(cells[4].pen.fg.isDefault());
    EXPECT_TRUE(cells[4].pen.bg.isDefault());
    EXPECT_EQ(cells[5].pen.underline(), 3);
    EXPECT_TRUE(cells[6].pen.attrs & CellAttr::Strike);
    EXPECT_TRUE(cells[7].ch == 0);
}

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
    EXPECT_EQ(rowText(s, 0), QStringLiteral(" x\u6587"));
    EXPECT_FALSE(s.row(0).cells[0].isWide());
}

TEST(TerminalScreen, LinesScrolledOffTheTopGoToTheScrollback) {
    TerminalScreen s(3, 10, 5);
    for (int i = 1; i <= 9; ++i)
        s.write(QByteArray("line") + QByteArray::number(i) + (i < 9 ? "\r\n" : ""));
    EXPECT_EQ(screenText(s), (QStringList{"line7", "line8", "line9"}));
    // The limit keeps the newest five.
    ASSERT_EQ(s.historySize(), 5);
    EXPECT_EQ(s.historyBase(), 1);
    EXPECT_EQ(s.lineText(s.lineAt(0)), "line2");
    EXPECT_EQ(s.lineText(s.lineAt(4)), "line6");
    EXPECT_EQ(s.normalBufferText(), "line2\nline3\nline4\nline5\nline6\nline7\nline8\nline9");
    // A scroll region that does not start at the top keeps nothing.
    feed(s, "\x1b[2;3r\x1b[3;1H\r\nx");
    EXPECT_EQ(s.historySize(), 5);
    EXPECT_EQ(s.historyBase(), 1);
}

TEST(TerminalScreen, BufferTextIsThePrimaryScreenAlsoWhileTheAlternateShows) {
    TerminalScreen s(3, 10);
    feed(s, "one\r\ntwo\r\nthree\r\nfour");
    const QByteArray before = s.normalBufferText();
    EXPECT_EQ(before, "one\ntwo\nthree\nfour");

    feed(s, "\x1b[?1049h\x1b[H\x1b[2Jfull screen\r\nprogram");
    EXPECT_TRUE(s.altScreen());
    EXPECT_EQ(rowText(s, 0), "full scree");
    // Lines the full-screen program scrolls are not history.
    feed(s, "\r\n\r\n\r\n\r\nmore");
    EXPECT_EQ(s.historySize(), 1);
    EXPECT_EQ(s.normalBufferText(), before);

    feed(s, "\x1b[?1049l");
    EXPECT_FALSE(s.altScreen());
    EXPECT_EQ(screenText(s), (QStringList{"two", "three", "four"}));
    EXPECT_EQ(s.cursorRow(), 2);
    EXPECT_EQ(s.cursorCol(), 4);
}

TEST(TerminalScreen, WrappedRowsJoinInTheBufferText) {
    TerminalScreen s(5, 5);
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
    feed(s, "\x1b]0;first\x07\x1b]2;caf\xc3\xa9\x1b\\\x07");
    EXPECT_EQ(titles, (QStringList{"first", QStringLiteral("caf\u00e9")}));
    EXPECT_EQ(s.title(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(bells, 1);

    feed(s, "\x1b[?25l\x1b[4 q\x1b[?1002h");
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalScreen::CursorShape::Underline);
    EXPECT_EQ(s.mouseMode(), TerminalScreen::MouseMode::Drag);
    feed(s, "\x1b[?25h\x1b[6 q\x1b[?1002l");
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalScreen::CursorShape::Bar);
    EXPECT_EQ(s.mouseMode(), TerminalScreen::MouseMode::None);
}

TEST(TerminalScreen, AnswersQueriesAndEncodesInput) {
    TerminalScreen s(5, 20);
    QByteArray out;
    s.onOutput = [&](const char* b, std::size_t n) { out.append(b, qsizetype(n)); };
    feed(s, "\x1b[3;7H\x1b[6n");
    EXPECT_EQ(out, "\x1b[3;7R");

    out.clear();
    s.sendKey(VTERM_KEY_UP, VTERM_MOD_NONE);
    EXPECT_EQ(out, "\x1b[A");
    out.clear();
    feed(s, "\x1b[?1h"); // application cursor keys
    s.sendKey(VTERM_KEY_UP, VTERM_MOD_NONE);
    EXPECT_EQ(out, "\x1bOA");

    out.clear();
    feed(s, "\x1b[?2004h");
    s.startPaste();
    s.endPaste();
    EXPECT_EQ(out, "\x1b[200~\x1b[201~");

    out.clear();
    feed(s, "\x1b[?1000h\x1b[?1006h");
    s.mouseMove(1, 2, VTERM_MOD_NONE);
    s.mouseButton(1, true, VTERM_MOD_NONE);
    EXPECT_EQ(out, "\x1b[<0;3;2M");
}

TEST(TerminalScreen, ResizeKeepsTheCursorLineAndBringsBackHistory) {
    TerminalScreen s(4, 10);
    feed(s, "a\r\nb\r\nc\r\nd");
    s.resize(2, 10);
    EXPECT_EQ(screenText(s), (QStringList{"c", "d"}));
    EXPECT_EQ(s.historySize(), 2);
    EXPECT_EQ(s.cursorRow(), 1);
    s.resize(4, 6);
    EXPECT_EQ(screenText(s), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(s.historySize(), 0);
    EXPECT_EQ(s.cursorRow(), 3);
    EXPECT_EQ(s.cols(), 6);

    // Shrinking with the cursor near the top drops the empty rows below it.
    TerminalScreen t(5, 10);
    feed(t, "top");
    t.resize(2, 10);
    EXPECT_EQ(rowText(t, 0), "top");
    EXPECT_EQ(t.historySize(), 0);
}

TEST(TerminalScreen, DamageNamesTheChangedRows) {
    TerminalScreen s(5, 10);
    s.takeDamage();
    feed(s, "\x1b[3;1Hx");
    auto d = s.takeDamage();
    EXPECT_EQ(d.firstRow, 2);
    EXPECT_EQ(d.lastRow, 2);
    EXPECT_FALSE(s.takeDamage().any());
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
    s.write(big);
    EXPECT_EQ(rowText(s, 0), "0123456789");
    TerminalScreen t(2, 10);
    t.write(QByteArray("\xe4\xb8"));
    t.write(QByteArray("\xad!"));
    EXPECT_EQ(rowText(t, 0), QStringLiteral("\u4e2d!"));
}
