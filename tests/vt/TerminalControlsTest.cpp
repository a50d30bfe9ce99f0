// The column mode switch, the character sets kept with the saved cursor,
// and DEC special graphics' blank.
#include "vt/TerminalScreen.h"
#include "vt/ScreenText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>

using namespace kestro;

namespace {

// One input and the whole screen it must leave behind. The input is a C string, so it ends at its
// first NUL byte and cannot contain one.
struct Case {
    const char* name;
    const char* input;
    // All four rows are listed, blank ones as empty strings, because the comparison is with a list
    // holding one entry per screen row.
    QStringList rows; // of a 4 × 10 screen
};

// Each input is fed at once and again byte by byte: a control split
// between two writes acts the same.
void expectRows(const Case& c) {
    TerminalScreen whole(4, 10);
    whole.write(QByteArray(c.input));
    EXPECT_EQ(screenText(whole), c.rows) << c.name;

    // A second, fresh screen, so that no modes, margins or character sets from the first pass can
    // help this one.
    TerminalScreen bytes(4, 10);
    for (const char* p = c.input; *p; ++p)
        bytes.write(p, 1);
    EXPECT_EQ(screenText(bytes), c.rows) << c.name << " (byte by byte)";
    // Row text has its trailing blanks removed, so two screens can read alike while their cursors
    // differ; comparing the positions catches that.
    EXPECT_EQ(bytes.cursorRow(), whole.cursorRow()) << c.name;
    EXPECT_EQ(bytes.cursorCol(), whole.cursorCol()) << c.name;
}

} // namespace

// Literals are split after an escape byte when the next character is a hex digit, as in "\x1b"
// "7": joined, the compiler would read the digit as part of the hex escape.
TEST(TerminalControls, SavedCursorKeepsTheCharacterSetsAndCsiSSavesIt) {
    // In the first case two q's draw lines, the state is saved, G0 goes back to ASCII, and the
    // restore brings back both column 3 and line drawing, so the next two q's extend the line to
    // four. In left/right margin mode CSI s homes instead, so c lands on a and "ab" becomes "cb".
    const Case cases[] = {
        {"DECRC brings back line drawing in G0", "\x1b(0qq\x1b" "7\x1b(BA\x1b" "8qq", {"\u2500\u2500\u2500\u2500", "", "", ""}},
        {"DECRC brings back ASCII", "\x1b" "7\x1b(0q\x1b" "8q", {"q", "", "", ""}},
        {"and the shift to G1", "\x1b)0\x0e\x1b" "7q\x0f\x1b" "8q", {"\u2500", "", "", ""}},
        {"and G1's designation", "\x1b)0\x1b" "7\x1b)B\x1b" "8\x0eq", {"\u2500", "", "", ""}},
        {"a restore without a save gives ASCII", "\x1b(0\x1b" "8q", {"q", "", "", ""}},
        {"the alternate screen's save and restore", "\x1b(0q\x1b[?1049h\x1b(Bx\x1b[?1049lq", {"\u2500\u2500", "", "", ""}},
        {"a reset returns to ASCII", "\x1b(0q\x1b" "cq", {"q", "", "", ""}},
        {"an unknown designation changes nothing", "\x1b(0\x1b(1q", {"\u2500", "", "", ""}},
        {"a cancelled designation changes nothing", "\x1b(\x18" "0q", {"0q", "", "", ""}},
        {"CSI s and CSI u save and restore the cursor", "ab\x1b[sc\x1b[3;3H\x1b[ud", {"abd", "", "", ""}},
        {"with the character sets", "\x1b(0\x1b[s\x1b(B\x1b[uq", {"\u2500", "", "", ""}},
        {"CSI u after DECSC", "\x1b[2;2H\x1b" "7\x1b[4;4H\x1b[ux", {"", " x", "", ""}},
        // With left/right margin mode on, CSI s sets the margins (and homes).
        {"not in left/right margin mode", "\x1b[?69hab\x1b[sc", {"cb", "", "", ""}},
        {"again once it is off", "\x1b[?69h\x1b[?69lab\x1b[sc\x1b[ud", {"abd", "", "", ""}},
    };
    for (const auto& c : cases)
        expectRows(c);
}

TEST(TerminalControls, ColumnModeClearsHomesAndResetsMargins) {
    // In the list case mode 7 is switched off along with mode 3, so twelve characters do not wrap:
    // the tenth column is overwritten by 9, A and then B, giving "012345678B". In the margins case
    // x on row 4 moves up to row 3 only if the region of rows 2 to 3 is gone.
    const Case cases[] = {
        {"set: erased and homed", "a\r\nb\x1b[?3hc", {"c", "", "", ""}},
        {"reset: the same", "a\r\nb\x1b[?3lc", {"c", "", "", ""}},
        {"inside a list of modes, the others still act", "abc\x1b[?7;3l0123456789AB", {"012345678B", "", "", ""}},
        // After the reset a line feed on the last row scrolls the whole screen.
        {"top and bottom margins", "\x1b[2;3r\x1b[?3h\x1b[4;1Hx\n", {"", "", "x", ""}},
        {"origin mode homes to the top", "\x1b[2;3r\x1b[?6h\x1b[?3hX", {"X", "", "", ""}},
        // Deleting a line outside the left/right margins does nothing.
        {"left and right margins", "\x1b[?69h\x1b[3;5s\x1b[?3ha\r\nb\x1b[1;1H\x1b[M", {"b", "", "", ""}},
        {"ANSI mode 3 is not column mode", "ab\x1b[3h", {"ab", "", "", ""}},
        {"nor is mode 30", "ab\x1b[?30h", {"ab", "", "", ""}},
        {"nor a sequence with an intermediate", "ab\x1b[?3$h", {"ab", "", "", ""}},
        {"a cancelled sequence does nothing", "x\r\n\x1b[?3\x18h", {"x", "h", "", ""}},
    };
    for (const auto& c : cases)
        expectRows(c);
}

TEST(TerminalControls, ADoubleWidthRowReachesHalfTheColumns) {
    // Ten columns leave five usable ones. In the tab case x lands in the fifth column, the second
    // tab has nowhere further to go, and y replaces x. In the line feed case the cursor leaves row
    // 1 beyond column 9 and is pulled back to the fifth column of row 2.
    const Case cases[] = {
        {"text wraps after five columns", "\x1b#6abcdefgh", {"abcde", "fgh", "", ""}},
        {"double height too", "\x1b#3abcdefgh", {"abcde", "fgh", "", ""}},
        {"a single-width row again reaches all", "\x1b#6\x1b#5abcdefgh", {"abcdefgh", "", "", ""}},
        {"an address past the half stops at its end", "\x1b#6\x1b[1;9Hx", {"    x", "", "", ""}},
        {"the cursor in the right half moves in", "\x1b[1;9H\x1b#6x", {"    x", "", "", ""}},
        {"a tab stops at the half", "\x1b#6\tx\ty", {"    y", "", "", ""}},
        {"coming down into the hidden half", "\x1b[2;1H\x1b#6\x1b[1;9Hz\ny", {"        z", "    y", "", ""}},
        {"other rows keep their width", "\x1b#6\nabcdefghij", {"", "abcdefghij", "", ""}},
    };
    for (const auto& c : cases)
        expectRows(c);
}

TEST(TerminalControls, NationalAndSupplementalSetsReplaceTheirPositions) {
    // In the DEC supplemental case the designation ends at "<"; the "(1W}" after it is text, four
    // characters that are each replaced. In the Spanish case ESC N applies to one character, so
    // the second bracket stays as it is.
    const Case cases[] = {
        {"German", "\x1b(K@[\\]{|}~#", {"\u00A7\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF#", "", "", ""}},
        {"French under its second name", "\x1b(f#@a", {"\u00A3\u00E0a", "", "", ""}},
        {"Swedish in G1, shifted in", "\x1b)7\x0e@`\x0f@", {"\u00C9\u00E9@", "", "", ""}},
        {"Norwegian under ` and Swiss", "\x1b(`[\x1b(=[", {"\u00C6\u00E9", "", "", ""}},
        {"Spanish in G2 for one character", "\x1b*Z\x1bN[[", {"\u00A1[", "", "", ""}},
        {"DEC supplemental", "\x1b(<(1W}", {"\u00A4\u00B1\u0152\u00FF", "", "", ""}},
        {"letters and digits stay", "\x1b(KAz09", {"Az09", "", "", ""}},
    };
    for (const auto& c : cases)
        expectRows(c);
}

TEST(TerminalControls, DecGraphicsShowsUnderscoreAsABlank) {
    // Each blank is followed by a visible character, since a trailing one would be trimmed and
    // prove nothing. In the last case the restore also returns the cursor to the first column, so
    // the blank overwrites the ASCII underscore.
    const Case cases[] = {
        {"in G0", "\x1b(0_a\x1b(B_", {" \u2592_", "", "", ""}},
        {"shifted in through G1", "\x1b)0\x0e_\x0f_", {" _", "", "", ""}},
        {"after a restore", "\x1b(0\x1b" "7\x1b(B_\x1b" "8_a", {" \u2592", "", "", ""}},
    };
    for (const auto& c : cases)
        expectRows(c);
}

// Row text carries no attributes, so this test reads the cells' pens itself instead of going
// through expectRows.
TEST(TerminalControls, FaintFollowsTheRenditionsAndTheSavedCursor) {
    struct FaintCase {
        const char* name;
        const char* input;
        // Its length decides how many cells are checked; those beyond it are not looked at.
        const char* faint; // per cell of the first row: 'f' faint, '.' not
    };
    // In 38;2;2;2;2 the first 2 selects an RGB colour and the others are its components, so none
    // may turn faint on. In 22;1 the 22 ends faint and the 1 sets bold alone, hence "f.".
    const FaintCase cases[] = {
        {"SGR 2 until 22", "a\x1b[2mbc\x1b[22md", ".ff."},
        {"SGR 0 and an empty SGR end it", "\x1b[2ma\x1b[0mb\x1b[2mc\x1b[md", "f.f."},
        {"within a list, bold kept apart", "\x1b[1;2ma\x1b[22;1mb", "f."},
        {"a colour's numbers are no renditions", "\x1b[38;2;2;2;2ma\x1b[48;5;2mb\x1b[38:2::2:2:2mc", "..."},
        {"after a colour", "\x1b[38;5;100;2ma\x1b[38;2;1;1;1;2mb", "ff"},
        {"a leader makes it no rendition", "\x1b[>2ma\x1b[?2mb", ".."},
        // The restore also brings the cursor back to the first column.
        {"the saved cursor keeps it", "\x1b[2m\x1b" "7\x1b[0m\x1b[1;2Ha\x1b" "8b", "f."},
        {"a reset ends it", "\x1b[2ma\x1b" "cb", "."},
    };
    for (const auto& c : cases) {
        for (bool byteByByte : {false, true}) {
            TerminalScreen s(4, 10);
            if (byteByByte) {
                for (const char* p = c.input; *p; ++p)
                    s.write(p, 1);
            } else {
                s.write(QByteArray(c.input));
            }
            const auto& cells = s.row(0).cells;
            // Collecting the flags into a string makes a failure show the pattern of the whole
            // row, not a single cell.
            QString seen;
            for (std::size_t i = 0; i < std::strlen(c.faint); ++i)
                seen += (cells[i].pen.attrs & CellAttr::Faint) ? QLatin1Char('f') : QLatin1Char('.');
            EXPECT_EQ(seen, QString::fromLatin1(c.faint)) << c.name << (byteByByte ? " (byte by byte)" : "");
        }
    }
}
