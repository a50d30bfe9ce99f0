/*
 * Keeps the state of a terminal screen and changes it as program output comes in. write() feeds
 * bytes to m_parser, which is built on this screen, and the handlers for text, controls and CSI,
 * OSC and DCS sequences change the pen, the cursor, the modes and the cells of whichever buffer
 * m_active points to. Nearly all scrolling passes through scrollRect(), which also hands rows
 * leaving the top of the primary buffer to the scrollback, while erase() and blank() clear cells
 * in the pen's colours. Changes are gathered as a range of dirty rows until takeDamage() collects
 * them. Answers to the program leave through onOutput, and keys, pastes and mouse reports through
 * onInput.
 */
#include "vt/TerminalScreen.h"

#include "vt/TerminalReflow.h"
#include "vt/TerminalWidth.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

namespace {

// Upper bound of m_clusters, 65,536 entries. At the bound internCluster() tries to free entries
// and, failing that, stores only the base character of a cluster.
constexpr std::size_t kMaxClusters = 1 << 16;
// Code points kept in one cell: a base character and its marks.
constexpr std::size_t kMaxClusterLength = 8;

// DEC special graphics for 0x5F–0x7E; 0x5F is a blank.
constexpr char32_t kDecGraphics[] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// The national replacement sets: what each of the twelve positions
// # @ [ \ ] ^ _ ` { | } ~ shows in them.
constexpr std::u32string_view kNationalPositions = U"#@[\\]^_`{|}~";
// One replacement set: glyphs[i] is shown for the character at kNationalPositions[i]. In the set
// 'K', for example, '[' is position 2 and shows U+00C4, and '{' is position 8 and shows U+00E4.
struct NationalSet {
    char designator;
    std::u32string_view glyphs;
};
constexpr NationalSet kNationalSets[] = {
    {'A', U"\u00A3@[\\]^_`{|}~"},                                         // British
    {'4', U"\u00A3\u00BE\u00FF\u00BD|^_`\u00A8f\u00BC\u00B4"},                // Dutch
    {'C', U"#@\u00C4\u00D6\u00C5\u00DC_\u00E9\u00E4\u00F6\u00E5\u00FC"},        // Finnish
    {'R', U"\u00A3\u00E0\u00B0\u00E7\u00A7^_`\u00E9\u00F9\u00E8\u00A8"},        // French
    {'Q', U"#\u00E0\u00E2\u00E7\u00EA\u00EE_\u00F4\u00E9\u00F9\u00E8\u00FB"},   // French Canadian
    {'K', U"#\u00A7\u00C4\u00D6\u00DC^_`\u00E4\u00F6\u00FC\u00DF"},             // German
    {'Y', U"\u00A3\u00A7\u00B0\u00E7\u00E9^_\u00F9\u00E0\u00F2\u00E8\u00EC"},   // Italian
    {'E', U"#\u00C4\u00C6\u00D8\u00C5\u00DC_\u00E4\u00E6\u00F8\u00E5\u00FC"},   // Norwegian/Danish
    {'Z', U"\u00A3\u00A7\u00A1\u00D1\u00BF^_`\u00B0\u00F1\u00E7~"},             // Spanish
    {'H', U"#\u00C9\u00C4\u00D6\u00C5\u00DC_\u00E9\u00E4\u00F6\u00E5\u00FC"},   // Swedish
    {'=', U"\u00F9\u00E0\u00E9\u00E7\u00EA\u00EE\u00E8\u00F4\u00E4\u00F6\u00FC\u00FB"}, // Swiss
};
// mapCharset() indexes glyphs with a position found in kNationalPositions and checks no length
// there, so a set that is one entry short would be read past its end.
static_assert(std::all_of(std::begin(kNationalSets), std::end(kNationalSets),
                          [](const NationalSet& set) { return set.glyphs.size() == kNationalPositions.size(); }));

// The designator a set is kept under: the alternative finals of a set
// name the same one.
char canonicalCharset(char final) {
    // These finals have no entry of their own in kNationalSets. mapCharset() compares designators
    // for equality, so a set has to be stored under the letter used in the table: '5' is kept as
    // 'C'.
    switch (final) {
    case '5': return 'C';
    case 'f': return 'R';
    case '9': return 'Q';
    case '6':
    case '`': return 'E';
    case '7': return 'H';
    default: break;
    }
    for (const auto& set : kNationalSets)
        if (set.designator == final)
            return final;
    // These three are not in the table because mapCharset() has a case for each. Any other final
    // gives 0, on which escape() leaves the slot with the set it had.
    return final == '0' || final == 'B' || final == '<' ? final : 0;
}

// The DEC supplemental set for 0x21–0x7E: Latin-1's upper half, with the
// few places where the two differ.
char32_t decSupplemental(char32_t ch) {
    // The default adds 0x80, so 0x64 becomes 0xE4. The cases above it catch the differing places
    // first: 0x57 would otherwise become 0xD7, the multiplication sign, and gives U+0152 instead.
    switch (ch) {
    case 0x28: return U'\u00A4';
    case 0x57: return U'\u0152';
    case 0x5D: return U'\u0178';
    case 0x77: return U'\u0153';
    case 0x7D: return U'\u00FF';
    default: return ch >= 0x21 && ch <= 0x7E ? ch + 0x80 : ch;
    }
}

// A cell that held half of a wide character: empty, keeping its colours.
void blankHalf(Cell& cell) { cell = Cell{0, Pen{cell.pen.fg, cell.pen.bg, 0}}; }

// Blanks halves of wide characters left without their other half in
// cells [from, to) of a row (after cells moved sideways).
void dropBrokenHalves(std::vector<Cell>& cells, int from, int to) {
    // The range is widened by one cell on either side, because a move can also split a pair that
    // straddles its edge: for cells [5, 10) the cells 4 to 10 are looked at. The widened range is
    // then held within the row.
    const int n = int(cells.size());
    from = std::max(from - 1, 0);
    to = std::min(to + 1, n);
    for (int c = from; c < to; ++c) {
        Cell& cell = cells[std::size_t(c)];
        // A left half in the very last cell counts as broken too, as there is no cell left for its
        // other half.
        if (cell.isWide() && (c + 1 >= n || !cells[std::size_t(c + 1)].isWideTail()))
            blankHalf(cell);
        else if (cell.isWideTail() && (c == 0 || !cells[std::size_t(c - 1)].isWide()))
            blankHalf(cell);
    }
}

QByteArray number(int n) { return QByteArray::number(n); }

// std::rotate of rows [first, last) so that `middle` comes first. All the
// rows: the ring turns. Otherwise scrolling by one row is by far the most
// common case, and a plain shift is cheaper than the general algorithm.
void rotateRows(TerminalRows& rows, int first, int middle, int last) {
    // Turning the ring costs the same for any number of rows, but it moves every row, so it only
    // fits when the range is the whole buffer.
    if (first == 0 && std::size_t(last) == rows.size()) {
        rows.turn(std::size_t(middle));
        return;
    }
    // lines() first straightens the ring, so that positions in the vector equal screen rows; the
    // iterators below rely on that. It costs a rotation only when the ring has been turned since
    // the last call.
    auto& buf = rows.lines();
    const auto b = buf.begin();
    // Rows move up by one: the first is set aside, the others shift over it, and it comes back as
    // the last. Its cell storage is thereby reused, and the caller blanks it.
    if (middle - first == 1) {
        TerminalLine top = std::move(buf[std::size_t(first)]);
        std::move(b + first + 1, b + last, b + first);
        buf[std::size_t(last - 1)] = std::move(top);
    } else if (last - middle == 1) {
        // The mirror case, rows moving down by one. move_backward starts from the end, because
        // source and target overlap and a forward move would overwrite rows before they were read.
        TerminalLine bottom = std::move(buf[std::size_t(last - 1)]);
        std::move_backward(b + first, b + last - 1, b + last);
        buf[std::size_t(first)] = std::move(bottom);
    } else {
        std::rotate(b + first, b + middle, b + last);
    }
}

// The rows [top, end) of a buffer of `have` rows to show in `rows` rows
// (a negative top takes rows from the scrollback above it): the cursor's row
// at `anchorRow` when that is given, else the last rows that keep the
// cursor's row: empty rows below it go first, then rows from the top, and
// what still does not fit from below.
struct RowSpan {
    int top;
    int end;
};

// `end` may give fewer than `rows` rows, and a negative top may ask for more scrollback than there
// is, so callers fill up the result with blank rows themselves.
RowSpan rowsToShow(const TerminalLine* buffer, int have, int rows, int cursorRow, int anchorRow) {
    cursorRow = std::clamp(cursorRow, 0, std::max(have - 1, 0));
    // An anchor below the new last row is pulled up to it: with the cursor and the anchor at row
    // 20 and 10 new rows, top is 20 - 9 = 11 and the cursor shows on row 9.
    if (anchorRow >= 0) {
        const int top = cursorRow - std::min(anchorRow, rows - 1);
        return {top, std::min(have, top + rows)};
    }
    // The buffer fits entirely, and the surplus is asked for above it: 24 rows shown in 30 give a
    // top of -6, six rows from the scrollback.
    if (have <= rows)
        return {have - rows, have};
    // `keep` is one past the last row that must stay: the cursor's row, or a row below it that
    // holds anything. Only the empty rows after that are free to go.
    int keep = cursorRow + 1;
    for (int r = have - 1; r >= keep; --r) {
        if (buffer[r].usedLength() != 0) {
            keep = r + 1;
            break;
        }
    }
    // With 24 rows cut to 10, the cursor on row 5 and text down to row 14, keep is 15 and rows 5
    // to 14 are shown. With the cursor on row 3 the top stops at 3, so rows 3 to 12 are shown and
    // the two below are lost; the cursor's row comes before the text below it.
    const int top = std::min(std::max(rows, keep) - rows, cursorRow);
    return {top, top + rows};
}

} // namespace

// Rows and columns are at least 1, which code all over the class counts on when it uses m_rows - 1
// and m_cols - 1 as indices. The sizes are set before the body runs, as the margins and tab stops
// are derived from them.
TerminalScreen::TerminalScreen(int rows, int cols, int scrollbackLimit)
    : m_parser(*this), m_rows(std::max(rows, 1)), m_cols(std::max(cols, 1)),
      m_history(std::size_t(std::max(scrollbackLimit, 0))) {
    m_primary.lines().resize(std::size_t(m_rows));
    resizeBuffer(m_primary.lines(), m_cols);
    m_alt.lines().resize(std::size_t(m_rows));
    resizeBuffer(m_alt.lines(), m_cols);
    resetMargins();
    resetTabs(0);
    // The whole screen starts out dirty, so that the first takeDamage() reports every row.
    m_dirtyFirst = 0;
    m_dirtyLast = m_rows - 1;
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::write(const char* bytes, std::size_t length) { m_parser.feed(bytes, length); }

// Both buffers are refitted whichever is on show. The primary one is re-flowed when the width
// changes and trades rows with the scrollback; the alternate one is only cut or padded. Margins go
// back to the full screen.
void TerminalScreen::resize(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == m_rows && cols == m_cols)
        return;
    if (altScreen()) {
        // The primary buffer's cursor is the saved one, which comes back as
        // it was: its row stays where it is when it can.
        refitPrimary(rows, cols, m_primaryCursorRow, m_primaryCursorCol, m_primaryCursorRow);
        // refitPrimary() has written the moved cursor into these two members. The same position
        // goes into m_saved[0] below, because restoreCursor() reads that slot once the primary
        // buffer is back on show.
        m_primaryCursorRow = std::clamp(m_primaryCursorRow, 0, rows - 1);
        m_primaryCursorCol = std::clamp(m_primaryCursorCol, 0, cols - 1);
        m_saved[0].row = m_primaryCursorRow;
        m_saved[0].col = m_primaryCursorCol;
        m_saved[0].wrapNext = false;
        auto& alt = m_alt.lines();
        const RowSpan span = rowsToShow(alt.data(), m_rows, rows, m_cursorRow, -1);
        // The alternate buffer has no scrollback to take rows from, so a negative top becomes 0
        // and the missing rows are added blank at the bottom.
        const int top = std::max(span.top, 0);
        // The end is cut before the start, since span.end counts from the row that is still the
        // first. For a span of 5 to 15, rows from 15 on go first, then the five at the top, and a
        // cursor on row 7 ends up on row 2.
        alt.erase(alt.begin() + span.end, alt.end());
        alt.erase(alt.begin(), alt.begin() + top);
        alt.resize(std::size_t(rows));
        resizeBuffer(alt, cols);
        m_cursorRow -= top;
    } else {
        // A cursor waiting at the margin stands past the last character for
        // the re-flow, which puts it after that character.
        const bool waiting = m_wrapNext && cols != m_cols;
        // refitPrimary() returns the new position through its reference arguments. A cursor
        // waiting on column 79 of 80 goes in as column 80, the old width, which the re-flow takes
        // as standing after the last character.
        int row = m_cursorRow;
        int col = m_cursorCol + (waiting ? 1 : 0);
        refitPrimary(rows, cols, row, col, -1);
        m_cursorRow = row;
        m_cursorCol = col;
        if (waiting)
            m_wrapNext = false;
        // The alternate buffer is cleared whenever it comes; it is kept
        // blank meanwhile.
        m_alt.lines().assign(std::size_t(rows), TerminalLine{});
        resizeBuffer(m_alt.lines(), cols);
    }
    if (cols != m_cols && m_cursorCol >= cols) {
        // A cursor that no longer fits stands on the new last column with the wrap pending, so
        // that the next character starts a new row and does not overwrite the one under the
        // cursor.
        m_cursorCol = cols - 1;
        m_wrapNext = m_autowrap;
    }
    const int oldCols = m_cols;
    // The size changes only here: refitPrimary() and rowsToShow() above were given m_rows and
    // m_cols as the old size, while the margins, tab stops and dirty range below need the new one.
    m_rows = rows;
    m_cols = cols;
    m_cursorRow = std::clamp(m_cursorRow, 0, rows - 1);
    m_cursorCol = std::clamp(m_cursorCol, 0, cols - 1);
    for (auto& saved : m_saved) {
        saved.row = std::clamp(saved.row, 0, rows - 1);
        saved.col = std::clamp(saved.col, 0, cols - 1);
    }
    resetMargins();
    // Stops in columns that remain are kept as the program set them. Only added columns get the
    // default ones: going from 80 to 100 columns sets 80, 88 and 96.
    m_tabs.resize(std::size_t(cols));
    if (cols > oldCols)
        resetTabs(oldCols);
    // A count of scrolled rows taken at the old size would no longer match the rows, and the whole
    // screen is reported dirty anyway.
    m_scrolledOut = 0;
    markDirty(0, m_rows - 1);
}

int TerminalScreen::cursorRow() const { return m_cursorRow; }
int TerminalScreen::cursorCol() const { return m_cursorCol; }

// ---- text -------------------------------------------------------------------

// Runs of ASCII in plain ASCII: cells written straight into the row, as
// many as fit before the margin at once.
void TerminalScreen::printAscii(const char* text, std::size_t length) {
    // The fast path below neither translates characters nor shifts cells, so another character
    // set, a pending single shift or insert mode sends the run through putChar() one character at
    // a time. mapCharset() uses up the single shift on the first of them.
    if (m_charsets[m_shift] != 'B' || m_singleShift >= 0 || m_insert) {
        for (std::size_t i = 0; i < length; ++i)
            putChar(mapCharset(char32_t(static_cast<unsigned char>(text[i]))), 1);
        return;
    }
    // Each pass fills one row up to the margin. With the cursor on column 70 of 80 and 25
    // characters, the first pass writes 10 and leaves the wrap pending; the second wraps, writes
    // 15 and ends on column 15.
    while (length > 0) {
        if (m_wrapNext)
            wrapLine();
        // keepCursorOnRow() and rightEdge(), with the row looked up once.
        TerminalLine& line = (*m_active)[std::size_t(m_cursorRow)];
        const int lastCol = lastColumn(line);
        m_cursorCol = std::min(m_cursorCol, lastCol);
        const int right = rightEdge(lastCol);
        const int col = m_cursorCol;
        std::vector<Cell>& cells = line.cells;
        const int n = int(std::min<std::size_t>(length, std::size_t(right - col + 1)));
        const int last = col + n - 1;
        // Only the two ends of the run can cut a wide character in half; pairs in between are
        // overwritten whole. The left half before the run and the right half after it are blanked
        // before the new cells go in.
        if (cells[std::size_t(col)].isWideTail() && col > 0)
            blankHalf(cells[std::size_t(col - 1)]);
        if (cells[std::size_t(last)].isWide() && last + 1 < m_cols)
            blankHalf(cells[std::size_t(last + 1)]);
        Cell* out = cells.data() + col;
        // Each cell is the cell of the pen, the same for every cell of the
        // run, with the character or-ed into its low bits.
        static_assert(offsetof(Cell, ch) == 0 && offsetof(Cell, pen) == 4 && sizeof(Cell) == 16 &&
                      std::endian::native == std::endian::little);
        // ch is 0 here, so or-ing a character in sets exactly that field and leaves the pen's
        // bytes as they are.
        const Cell proto{0, m_pen};
#if defined(__SSE2__)
        // A cell is one 16-byte register.
        const __m128i pen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&proto));
        for (int i = 0; i < n; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(pen, _mm_cvtsi32_si128(static_cast<unsigned char>(text[i]))));
#else
        // The same in two 64-bit words: on a little-endian machine ch is the low half of the first
        // word, so the character can be or-ed into it directly.
        std::uint64_t words[2];
        std::memcpy(words, &proto, sizeof words);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t cell[2] = {words[0] | static_cast<unsigned char>(text[i]), words[1]};
            std::memcpy(static_cast<void*>(out + i), cell, sizeof cell);
        }
#endif
        text += n;
        length -= std::size_t(n);
        // The cursor stays on the last column and the wrap is put off until another character
        // comes. Otherwise a line that exactly fills the row would move on at once, and the line
        // feed after it would leave an empty row.
        if (last >= right) {
            m_cursorCol = right;
            if (m_autowrap) {
                m_wrapNext = true;
            } else if (length > 0) {
                // Without wrapping the rest lands on the last cell.
                out[n - 1].ch = char32_t(static_cast<unsigned char>(text[length - 1]));
                // text has to pass the swallowed characters as well, because text[-1] below is
                // taken as the last character printed.
                text += length;
                length = 0;
            }
        } else {
            m_cursorCol = col + n;
        }
        m_lastChar = char32_t(static_cast<unsigned char>(text[-1]));
        m_lastWidth = 1;
        markDirty(m_cursorRow, m_cursorRow);
    }
}

void TerminalScreen::print(char32_t ch) {
    // Only characters below 0x7F go through the character sets. Any other still uses up a pending
    // single shift, which would otherwise hit a later, unrelated character.
    if (ch < 0x7F)
        ch = mapCharset(ch);
    else
        m_singleShift = -1;
    const int width = terminalCharWidth(ch);
    // A mark of no width leaves m_lastChar alone, and with it the character that REP would copy.
    if (width == 0)
        combine(ch);
    else
        putChar(ch, width);
}

char32_t TerminalScreen::mapCharset(char32_t ch) {
    const int set = m_singleShift >= 0 ? m_singleShift : m_shift;
    // A single shift holds for one character, so it is cleared as soon as it has been read,
    // whether or not the set changes the character.
    m_singleShift = -1;
    switch (m_charsets[set]) {
    case '0':
        // The table starts at 0x5F: 'q' is 0x71, entry 18, the horizontal line U+2500.
        if (ch >= 0x5F && ch <= 0x7E)
            return kDecGraphics[ch - 0x5F];
        break;
    case 'B': break;
    case '<': return decSupplemental(ch);
    default:
        // Only the twelve positions can differ from ASCII; other characters fall through
        // unchanged.
        if (const auto at = kNationalPositions.find(ch); at != std::u32string_view::npos) {
            for (const auto& national : kNationalSets)
                if (national.designator == m_charsets[set])
                    return national.glyphs[at];
        }
        break;
    }
    return ch;
}

// Goes to the next row for a character after one in the last column; the
// row is marked as continuing on the next (`padded`: its last column was
// left empty for a wide character that did not fit).
void TerminalScreen::wrapLine(bool padded) {
    // The row is marked before index() runs. That call may scroll, after which the row has moved
    // up or gone to the scrollback and m_cursorRow names another one.
    auto& line = (*m_active)[std::size_t(m_cursorRow)];
    line.wrapped = true;
    line.padded = padded;
    // A cursor to the right of the right margin is outside the region and continues at column 0,
    // not at the left margin.
    const int left = m_leftRightMode && m_cursorCol <= m_right ? m_left : 0;
    index();
    m_cursorCol = left;
}

// A wide cell needs a column to its right: its tail is written at col + 1 without a check.
// putChar() sees to that before it calls.
void TerminalScreen::writeCell(TerminalLine& line, int col, const Cell& cell) {
    auto& cells = line.cells;
    // Overwriting half of a wide character blanks its other half.
    if (cells[std::size_t(col)].isWideTail() && col > 0)
        blankHalf(cells[std::size_t(col - 1)]);
    // `end` is one past the last cell that gets covered. If that last cell holds the left half of
    // another wide character, the right half at `end` would be left alone, so it is blanked.
    const int end = std::min(col + (cell.isWide() ? 2 : 1), m_cols);
    if (cells[std::size_t(end - 1)].isWide() && end < m_cols)
        blankHalf(cells[std::size_t(end)]);
    cells[std::size_t(col)] = cell;
    if (cell.isWide())
        cells[std::size_t(col + 1)] = cell.wideTail();
}

// The steps depend on their order: the pending wrap picks the row, the row decides where the right
// edge is, and only then can it be told whether a wide character fits.
void TerminalScreen::putChar(char32_t ch, int width) {
    if (m_wrapNext)
        wrapLine();
    keepCursorOnRow();
    int right = rightEdge();
    if (width == 2 && m_cursorCol >= right) {
        // With a single column between the edges no row would ever have room for both halves, so
        // wrapping is not tried.
        if (m_autowrap && right > leftEdge()) {
            // No room for both halves: the last column stays empty and the
            // character goes to the next row.
            const Cell& skipped = (*m_active)[std::size_t(m_cursorRow)].cells[std::size_t(m_cursorCol)];
            // The column counts as padding only when it is empty. Re-flow leaves a padded column
            // out of the text, so marking one that still holds an older character would lose that
            // character.
            wrapLine(skipped.ch == 0 && !skipped.isWideTail());
            right = rightEdge();
        }
        if (m_cursorCol >= right) {
            // Without wrapping there is no room: the character is left out
            // (squeezed into the one cell left it would be cut in half),
            // unless it follows a wide character just written up to the
            // margin, which it then takes the place of, as xterm does.
            const auto& cells = (*m_active)[std::size_t(m_cursorRow)].cells;
            // With 80 columns and no wrapping, a wide character written to columns 78 and 79
            // leaves the cursor on 79, over its right half. The next wide one steps back to 78 and
            // replaces it.
            if (m_lastChar == 0 || m_lastWidth != 2 || m_cursorCol <= leftEdge() ||
                !cells[std::size_t(m_cursorCol)].isWideTail()) {
                // Nothing was printed, so a following REP must have nothing to copy.
                m_lastChar = 0;
                return;
            }
            --m_cursorCol;
        }
    }
    auto& line = (*m_active)[std::size_t(m_cursorRow)];
    // Insert mode opens a gap of `width` cells at the cursor first; cells pushed past the right
    // edge are lost.
    if (m_insert)
        scrollRect(m_cursorRow, m_cursorRow + 1, m_cursorCol, right + 1, 0, -width);
    Cell cell{ch, m_pen};
    if (width == 2)
        cell.pen.attrs |= CellAttr::Wide;
    writeCell(line, m_cursorCol, cell);
    m_lastChar = ch;
    m_lastWidth = width;
    markDirty(m_cursorRow, m_cursorRow);
    const int next = m_cursorCol + width;
    // Past the edge the cursor rests on the last column. The wrap becomes pending only with
    // autowrap on; without it the next character lands on that same cell.
    if (next > right) {
        m_cursorCol = right;
        m_wrapNext = m_autowrap;
    } else {
        m_cursorCol = next;
    }
}

// A character of no width joins the one before the cursor.
void TerminalScreen::combine(char32_t mark) {
    // With a wrap pending the cursor still stands on the character just written, otherwise one
    // column after it. If that cell is a right half, the mark belongs to the left half before it.
    int col = m_wrapNext ? m_cursorCol : m_cursorCol - 1;
    if (col < 0)
        return;
    auto& cells = (*m_active)[std::size_t(m_cursorRow)].cells;
    if (cells[std::size_t(col)].isWideTail() && col > 0)
        --col;
    Cell& cell = cells[std::size_t(col)];
    // An empty cell has no base character for the mark to join, so the mark is dropped.
    if (cell.ch == 0 || cell.isWideTail())
        return;
    std::u32string chars;
    if (cell.isCluster()) {
        const std::size_t index = cell.ch & ~Cell::ClusterBit;
        if (index >= m_clusters.size())
            return;
        // The text is copied and not referred to, because internCluster() below may renumber the
        // table and move its strings.
        chars = m_clusters[index];
    } else {
        chars.push_back(cell.ch);
    }
    if (chars.size() >= kMaxClusterLength)
        return;
    // A longer cluster gets an entry of its own: 'e' with one mark and 'e' with two are separate
    // strings. The shorter one stays in the table until dropUnusedClusters() finds no cell using
    // it.
    chars.push_back(mark);
    cell.ch = internCluster(chars);
    markDirty(m_cursorRow, m_cursorRow);
}

// ---- controls ---------------------------------------------------------------

void TerminalScreen::execute(char32_t control) {
    // Any control ends the adjacency that REP asks for, even one that changes nothing else.
    m_lastChar = 0;
    switch (control) {
    case 0x07:
        if (onBell)
            onBell();
        break;
    case 0x08:
        // A backspace with the wrap pending drops it and still moves: from the last column 79 the
        // cursor goes to 78.
        m_wrapNext = false;
        if (m_cursorCol > leftEdge())
            --m_cursorCol;
        break;
    case 0x09: tabForward(1); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: lineFeed(); break;
    case 0x0D: carriageReturn(); break;
    case 0x0E: m_shift = 1; break;
    case 0x0F: m_shift = 0; break;
    case 0x84: index(); break;
    case 0x85:
        index();
        carriageReturn();
        break;
    // Sets a tab stop at the cursor; tabForward() and tabBackward() look for these flags.
    case 0x88: m_tabs[std::size_t(m_cursorCol)] = true; break;
    case 0x8D: reverseIndex(); break;
    case 0x8E: m_singleShift = 2; break;
    case 0x8F: m_singleShift = 3; break;
    case 0x9A: reply("\x1b[?1;2c"); break;
    default: break;
    }
}

void TerminalScreen::escape(const TerminalSequence& seq) {
    m_lastChar = 0;
    if (!seq.intermediate) {
        switch (seq.final) {
        case '7': saveCursor(); break;
        case '8': restoreCursor(); break;
        case '=': m_keyModes.applicationKeypad = true; break;
        case '>': m_keyModes.applicationKeypad = false; break;
        case 'c': fullReset(); break;
        // ESC and a letter is the seven-bit form of a C1 control, whose code is the letter plus
        // 0x40: 'D' is 0x44 and stands for 0x84. Both forms thus share one implementation.
        case 'D': execute(0x84); break;
        case 'E': execute(0x85); break;
        case 'H': execute(0x88); break;
        case 'M': execute(0x8D); break;
        case 'N': execute(0x8E); break;
        case 'O': execute(0x8F); break;
        case 'Z': execute(0x9A); break;
        case 'n': m_shift = 2; break;
        case 'o': m_shift = 3; break;
        default: break;
        }
        return;
    }
    if (seq.intermediate2)
        return;
    switch (seq.intermediate) {
    case '#': {
        if (seq.final == '8') {
            // DECALN: the screen full of E, for adjusting the tube.
            resetMargins();
            for (int r = 0; r < m_rows; ++r) {
                auto& line = (*m_active)[std::size_t(r)];
                line.wrapped = line.padded = false;
                line.size = 0;
                for (auto& cell : line.cells)
                    cell = Cell{U'E', Pen{}};
            }
            moveTo(0, 0);
            markDirty(0, m_rows - 1);
            break;
        }
        // The VT100 line sizes: 3 and 4 are the upper and lower half of a double-height line, 5 is
        // single width and 6 double width. A size of -1 marks any other final, which changes
        // nothing.
        int size = -1;
        switch (seq.final) {
        case '3': size = 2; break;
        case '4': size = 3; break;
        case '5': size = 0; break;
        case '6': size = 1; break;
        default: break;
        }
        if (size >= 0) {
            (*m_active)[std::size_t(m_cursorRow)].size = std::uint8_t(size);
            // A cursor in the right half goes to the row's new last column.
            if (m_cursorCol > lastColumn(m_cursorRow)) {
                m_cursorCol = lastColumn(m_cursorRow);
                m_wrapNext = false;
            }
            markDirty(m_cursorRow, m_cursorRow);
        }
        break;
    }
    case '(':
    case ')':
    case '*':
    case '+':
        // The intermediate picks which of the four slots gets the set; m_shift or a single shift
        // later picks the slot that is used. An unknown designator gives 0 and leaves the slot as
        // it was.
        if (const char set = canonicalCharset(seq.final))
            m_charsets[seq.intermediate == '(' ? 0 : seq.intermediate == ')' ? 1 : seq.intermediate == '*' ? 2 : 3] =
                set;
        break;
    default: break;
    }
}

void TerminalScreen::csi(const TerminalSequence& seq) {
    // What REP copies: only a character printed right before it, once.
    const char32_t repeated = std::exchange(m_lastChar, 0);
    // Colours and renditions first: most sequences of most output.
    if (seq.final == 'm' && !seq.leader && !seq.intermediate) {
        selectGraphicRendition(seq);
        return;
    }
    const int n = seq.param(0, 1);
    if (seq.intermediate) {
        if (seq.intermediate2)
            return;
        if (seq.intermediate == ' ' && seq.final == 'q' && !seq.leader) {
            // Odd styles and 0 blink, and each pair shares a shape: 4 is a steady underline, 5 a
            // blinking bar. Styles above 6 are ignored. dcs() builds its answer for the cursor
            // style by the same numbering.
            const int style = seq.param(0, 1, false);
            if (style <= 6) {
                m_cursorBlink = style == 0 || style % 2 == 1;
                m_cursorShape = style <= 2 ? CursorShape::Block : style <= 4 ? CursorShape::Underline : CursorShape::Bar;
            }
        } else if (seq.intermediate == '"' && seq.final == 'q' && !seq.leader) {
            // DECSCA: what is written next is kept from selective erase (1) or not (0, 2).
            const int protect = seq.param(0, 0, false);
            if (protect <= 2)
                m_pen.attrs = protect == 1 ? std::uint16_t(m_pen.attrs | CellAttr::Protected)
                                           : std::uint16_t(m_pen.attrs & ~CellAttr::Protected);
        } else if (seq.intermediate == '!' && seq.final == 'p' && !seq.leader) {
            softReset();
        } else if (seq.intermediate == '$' && seq.final == 'p' && (!seq.leader || seq.leader == '?')) {
            // The answer repeats the mode number and adds what modeState() says, so an unknown
            // mode is answered too, with 0.
            const int mode = seq.param(0, 0, false);
            const bool dec = seq.leader == '?';
            reply("\x1b[" + QByteArray(dec ? "?" : "") + number(mode) + ';' + number(modeState(mode, dec)) + "$y");
        }
        return;
    }
    // This has to come before the '?' branch, which returns for every final: the query CSI ? u
    // would be lost there.
    if (seq.final == 'u' && seq.leader) {
        keyboardProtocol(seq);
        return;
    }
    if (seq.leader == '?') {
        switch (seq.final) {
        case 'h': setMode(seq, true); break;
        case 'l': setMode(seq, false); break;
        case 'J': // DECSED
        case 'K': // DECSEL
            eraseInDisplayOrLine(seq.final == 'J', seq.param(0, 0, false), true);
            break;
        case 'n': deviceStatus(seq); break;
        case 'm': // XTQMODKEYS
            if (seq.param(0, 0, false) == 4)
                reply("\x1b[>4;" + number(m_keyModes.modifyOtherKeys) + 'm');
            break;
        default: break;
        }
        return;
    }
    if (seq.leader == '>') {
        if (seq.final == 'c' && seq.param(0, 0, false) == 0)
            reply("\x1b[>0;100;0c");
        // XTMODKEYS: modifyOtherKeys set (m) or reset (n).
        if ((seq.final == 'm' || seq.final == 'n') && seq.param(0, 0, false) == 4)
            m_keyModes.modifyOtherKeys = seq.final == 'm' && seq.count > 1 ? std::clamp(seq.param(1, 0, false), 0, 2) : 0;
        return;
    }
    if (seq.leader)
        return;

    const int row = m_cursorRow;
    const int col = m_cursorCol;
    switch (seq.final) {
    case '@': // ICH
        m_wrapNext = false;
        // Inserting, like deleting in DCH, works only between the left and right margins. The
        // negative count moves the cells right and opens blank ones at the cursor.
        if (col >= m_left && col <= m_right)
            scrollRect(row, row + 1, col, rightEdge() + 1, 0, -n);
        break;
    case 'A': // CUU
        // The top margin stops only a cursor that starts on or below it. With m_top at 5, moving
        // up 10 from row 8 ends on row 5, but from row 3 it ends on row 0. CUD and the bottom
        // margin mirror this.
        moveTo(std::max(row - n, row >= m_top ? m_top : 0), col);
        break;
    case 'B': // CUD
        moveTo(std::min(row + n, row <= m_bottom ? m_bottom : m_rows - 1), col);
        break;
    case 'C': // CUF
        moveTo(row, std::min(col + n, rightEdge()));
        break;
    case 'D': // CUB
        moveTo(row, std::max(col - n, leftEdge()));
        break;
    case 'E': // CNL
        moveTo(std::min(row + n, row <= m_bottom ? m_bottom : m_rows - 1), leftEdge());
        break;
    case 'F': // CPL
        moveTo(std::max(row - n, row >= m_top ? m_top : 0), leftEdge());
        break;
    case 'G': // CHA
    case '`': // HPA
        // Under origin mode columns count from the left margin, but only while left and right
        // margins are in use. moveTo() then does the clamping.
        moveTo(row, (m_origin && m_leftRightMode ? m_left : 0) + n - 1);
        break;
    case 'H': // CUP
    case 'f': // HVP
        moveTo((m_origin ? m_top : 0) + n - 1, (m_origin && m_leftRightMode ? m_left : 0) + seq.param(1, 1) - 1);
        break;
    case 'I': tabForward(n); break;
    case 'J': // ED
    case 'K': // EL
        eraseInDisplayOrLine(seq.final == 'J', seq.param(0, 0, false), false);
        break;
    case 'L': // IL
    case 'M': // DL
        m_wrapNext = false;
        // Lines are inserted or deleted from the cursor's row to the bottom margin; rows above the
        // cursor stay. Outside the margins the sequence does nothing but drop a pending wrap.
        if (insideMargins()) {
            const int left = m_leftRightMode ? m_left : 0;
            const int right = m_leftRightMode ? m_right : m_cols - 1;
            scrollRect(row, m_bottom + 1, left, right + 1, seq.final == 'L' ? -n : n, 0);
            m_cursorCol = left;
        }
        break;
    case 'P': // DCH
        m_wrapNext = false;
        if (col >= m_left && col <= m_right)
            scrollRect(row, row + 1, col, rightEdge() + 1, 0, n);
        break;
    case 'S': scrollUp(n, true); break;
    case 'T':
        // With several parameters CSI T is a different xterm request, for mouse highlighting, and
        // must not scroll.
        if (seq.count <= 1)
            scrollDown(n);
        break;
    case 'X': // ECH
        m_wrapNext = false;
        // n is capped before the addition so that col + n cannot overflow; erase() cuts the rest
        // at the row's end.
        erase(row, row + 1, col, col + std::min(n, m_cols));
        break;
    case 'Z': tabBackward(n); break;
    case 'a': moveTo(row, col + n); break;                 // HPR
    case 'b': {                                            // REP
        if (repeated == 0)
            break;
        const int width = m_lastWidth;
        // The count is capped at one screenful of cells, so that a huge parameter cannot keep the
        // loop running.
        for (int i = std::min(n, m_rows * m_cols); i > 0; --i)
            putChar(repeated, width);
        // putChar() has set m_lastChar again. Clearing it makes a second REP straight after this
        // one print nothing.
        m_lastChar = 0;
        break;
    }
    case 'c':
        if (seq.param(0, 0, false) == 0)
            reply("\x1b[?1;2c");
        break;
    case 'd': moveTo((m_origin ? m_top : 0) + n - 1, col); break; // VPA
    case 'e': moveTo(row + n, col); break;                        // VPR
    case 'g': // TBC
        // 0 clears the stop under the cursor and 3 clears all of them.
        if (seq.param(0, 0, false) == 0)
            m_tabs[std::size_t(col)] = false;
        else if (seq.param(0, 0, false) == 3)
            std::fill(m_tabs.begin(), m_tabs.end(), false);
        break;
    case 'h': setMode(seq, true); break;
    case 'l': setMode(seq, false); break;
    case 'n': deviceStatus(seq); break;
    case 'r': { // DECSTBM
        const int top = seq.param(0, 1) - 1;
        const int bottom = std::min(seq.param(1, m_rows), m_rows) - 1;
        // A region needs at least two rows; anything else is ignored and the cursor stays too. CSI
        // 5;20 r gives rows 4 to 19 and homes the cursor, to the region's top under origin mode.
        if (top < bottom) {
            m_top = top;
            m_bottom = bottom;
            moveTo(m_origin ? m_top : 0, m_origin && m_leftRightMode ? m_left : 0);
        }
        break;
    }
    case 's':
        // CSI s has two meanings, and mode 69 decides: it sets the left and right margins while
        // that mode is on and saves the cursor otherwise.
        if (m_leftRightMode) { // DECSLRM
            const int left = seq.param(0, 1) - 1;
            const int right = std::min(seq.param(1, m_cols), m_cols) - 1;
            if (left < right) {
                m_left = left;
                m_right = right;
                moveTo(m_origin ? m_top : 0, m_origin ? m_left : 0);
            }
        } else {
            saveCursor();
        }
        break;
    case 'u': restoreCursor(); break;
    default: break;
    }
}

// ED and EL (`display` false), or their selective forms, which leave
// protected cells.
void TerminalScreen::eraseInDisplayOrLine(bool display, int how, bool selective) {
    const int row = m_cursorRow;
    const int col = m_cursorCol;
    // The cursor does not move, but the character it was waiting behind may be erased, so the
    // pending wrap is dropped.
    m_wrapNext = false;
    switch (how) {
    case 0:
        erase(row, row + 1, col, m_cols, selective);
        if (display)
            erase(row + 1, m_rows, 0, m_cols, selective);
        break;
    // Up to and including the cursor's cell, hence col + 1; case 0 also includes that cell.
    case 1:
        if (display)
            erase(0, row, 0, m_cols, selective);
        erase(row, row + 1, 0, col + 1, selective);
        break;
    case 2:
        if (display)
            erase(0, m_rows, 0, m_cols, selective);
        else
            erase(row, row + 1, 0, m_cols, selective);
        break;
    case 3:
        if (display && !selective) {
            // The scrollback goes; the lines keep their numbers.
            m_historyBase += std::int64_t(m_history.size());
            // Cleared only after its size was added to the base. With a base of 100 and 50 rows of
            // scrollback the first screen row was number 150, and it still is: base 150 and no
            // scrollback.
            m_history.clear();
            markDirty(0, m_rows - 1);
        }
        break;
    default: break;
    }
}

void TerminalScreen::selectGraphicRendition(const TerminalSequence& seq) {
    auto& a = m_pen.attrs;
    auto set = [&a](std::uint16_t bits, bool on) { a = on ? std::uint16_t(a | bits) : std::uint16_t(a & ~bits); };
    auto setUnderline = [&a](int kind) {
        a = std::uint16_t((a & ~CellAttr::UnderlineMask) | (kind << CellAttr::UnderlineShift));
    };
    // An empty CSI m means the same as CSI 0 m.
    if (seq.count == 0) {
        resetPen();
        return;
    }
    int i = 0;
    // Each turn handles one parameter together with its colon-separated sub-parameters, the values
    // from i up to next. For "4:3" subs is 1 and sub(0) is 3, while "4;3" makes two turns,
    // underline and then italic.
    while (i < seq.count) {
        int next = i + 1;
        while (next < seq.count && seq.isSub(next))
            ++next;
        const int subs = next - i - 1;
        auto sub = [&](int k) { return std::max(seq.values[i + 1 + k], 0); };
        const int p = std::max(seq.values[i], 0);
        // The pen has no colour for 58, but it is still parsed: otherwise the values of "58;5;1"
        // would be taken for renditions of their own, blink and bold.
        if (p == 38 || p == 48 || p == 58) {
            // An extended colour: 5 and an index, or 2 and red, green, blue;
            // with colons, the colour space may come before red.
            std::optional<CellColor> color;
            if (subs > 0) {
                if (sub(0) == 5 && subs >= 2 && sub(1) <= 255)
                    color = CellColor::indexed(std::uint8_t(sub(1)));
                else if (sub(0) == 2 && subs >= 4) {
                    // 38:2:R:G:B has red at sub(1). With a fifth value, as in 38:2::R:G:B, sub(1)
                    // is the colour space and red is at sub(2).
                    const int at = subs >= 5 ? 2 : 1;
                    if (sub(at) <= 255 && sub(at + 1) <= 255 && sub(at + 2) <= 255)
                        color = CellColor::rgb(std::uint8_t(sub(at)), std::uint8_t(sub(at + 1)), std::uint8_t(sub(at + 2)));
                }
            } else {
                // The older form with semicolons: the colour's values are plain parameters, so
                // next has to jump over them, by 3 for an index and by 5 for red, green and blue.
                // A sequence that breaks off early sets no colour, and next beyond the count ends
                // the loop.
                auto value = [&](int k) { return i + k < seq.count ? std::max(seq.values[i + k], 0) : 0; };
                const int kind = value(1);
                if (kind == 5) {
                    if (value(2) <= 255 && i + 2 < seq.count)
                        color = CellColor::indexed(std::uint8_t(value(2)));
                    next = i + 3;
                } else if (kind == 2) {
                    if (value(2) <= 255 && value(3) <= 255 && value(4) <= 255 && i + 4 < seq.count)
                        color = CellColor::rgb(std::uint8_t(value(2)), std::uint8_t(value(3)), std::uint8_t(value(4)));
                    next = i + 5;
                } else {
                    next = i + 2;
                }
            }
            if (color && p == 38)
                m_pen.fg = *color;
            else if (color && p == 48)
                m_pen.bg = *color;
            i = next;
            continue;
        }
        switch (p) {
        case 0: resetPen(); break;
        case 1: set(CellAttr::Bold, true); break;
        case 2: set(CellAttr::Faint, true); break;
        case 3: set(CellAttr::Italic, true); break;
        // Plain 4 is a single underline, 4:0 none and 4:1 to 4:3 the three kinds stored. Kinds
        // above 3 are shown as a single line.
        case 4: setUnderline(subs == 0 ? 1 : sub(0) <= 3 ? sub(0) : 1); break;
        case 5:
        case 6: set(CellAttr::Blink, true); break;
        case 7: set(CellAttr::Reverse, true); break;
        case 8: set(CellAttr::Conceal, true); break;
        case 9: set(CellAttr::Strike, true); break;
        case 21: setUnderline(2); break;
        case 22: set(CellAttr::Bold | CellAttr::Faint, false); break;
        case 23: set(CellAttr::Italic, false); break;
        case 24: setUnderline(0); break;
        case 25: set(CellAttr::Blink, false); break;
        case 27: set(CellAttr::Reverse, false); break;
        case 28: set(CellAttr::Conceal, false); break;
        case 29: set(CellAttr::Strike, false); break;
        case 39: m_pen.fg = {}; break;
        case 49: m_pen.bg = {}; break;
        default:
            // 30 to 37 are palette entries 0 to 7 and 90 to 97 their bright versions: 93 gives 93
            // - 90 + 8 = 11. Backgrounds run the same way from 40 and from 100.
            if (p >= 30 && p <= 37)
                m_pen.fg = CellColor::indexed(std::uint8_t(p - 30));
            else if (p >= 40 && p <= 47)
                m_pen.bg = CellColor::indexed(std::uint8_t(p - 40));
            else if (p >= 90 && p <= 97)
                m_pen.fg = CellColor::indexed(std::uint8_t(p - 90 + 8));
            else if (p >= 100 && p <= 107)
                m_pen.bg = CellColor::indexed(std::uint8_t(p - 100 + 8));
            break;
        }
        i = next;
    }
}

void TerminalScreen::setMode(const TerminalSequence& seq, bool on) {
    const bool dec = seq.leader == '?';
    // One sequence may name several modes; they are applied in the order given, and the leader
    // decides for all of them whether they are DEC or ANSI modes.
    for (int i = 0; i < seq.count; ++i) {
        if (seq.isSub(i))
            continue;
        const int mode = seq.values[i];
        if (!dec) {
            if (mode == 4)
                m_insert = on;
            else if (mode == 20)
                m_keyModes.newline = on;
            continue;
        }
        switch (mode) {
        case 1: m_keyModes.applicationCursor = on; break;
        case 3: columnMode(); break;
        case 5:
            m_reverse = on;
            markDirty(0, m_rows - 1);
            break;
        case 6:
            m_origin = on;
            // Changing origin mode moves the cursor home, because the same coordinates now name
            // another cell.
            moveTo(m_origin ? m_top : 0, m_origin && m_leftRightMode ? m_left : 0);
            break;
        case 7:
            m_autowrap = on;
            if (!on)
                m_wrapNext = false;
            break;
        case 12: m_cursorBlink = on; break;
        case 25:
            m_cursorVisible = on;
            markDirty(m_cursorRow, m_cursorRow);
            break;
        case 47: setAltScreen(on); break;
        case 1047:
            // The erase comes before the switch, while the alternate buffer is still the active
            // one; after it the primary screen would be wiped.
            if (!on && altScreen())
                erase(0, m_rows, 0, m_cols);
            setAltScreen(on);
            break;
        case 1048:
            if (on)
                saveCursor();
            else
                restoreCursor();
            break;
        case 1049:
            // As xterm: the cursor is saved on the screen it is on, and the
            // reset restores the main screen's saved cursor even when the
            // main screen is already on show.
            if (on) {
                // saveCursor() and restoreCursor() pick their slot by the buffer on show. So the
                // save has to come before the switch, and on the way back the switch before the
                // restore. The erase after the switch hits only the alternate buffer.
                saveCursor();
                setAltScreen(true);
                erase(0, m_rows, 0, m_cols);
            } else {
                setAltScreen(false);
                restoreCursor();
            }
            break;
        case 69:
            m_leftRightMode = on;
            // Switching the mode off takes the margins back to the full width, so that code
            // reading m_left and m_right without asking for the mode still works.
            if (!on) {
                m_left = 0;
                m_right = m_cols - 1;
            }
            break;
        // The three mouse modes share one member: the last one set holds, and resetting any of
        // them turns reports off.
        case 1000: m_mouse = on ? MouseMode::Click : MouseMode::None; break;
        case 1002: m_mouse = on ? MouseMode::Drag : MouseMode::None; break;
        case 1003: m_mouse = on ? MouseMode::Move : MouseMode::None; break;
        case 1004: m_focusReports = on; break;
        case 1005:
            // Resetting an encoding counts only when it is the one in use. A program that sets
            // 1006 and then resets 1005 keeps the SGR form. The two cases below work alike.
            if (on || m_mouseEncoding == MouseEncoding::Utf8)
                m_mouseEncoding = on ? MouseEncoding::Utf8 : MouseEncoding::X10;
            break;
        case 1006:
            if (on || m_mouseEncoding == MouseEncoding::Sgr)
                m_mouseEncoding = on ? MouseEncoding::Sgr : MouseEncoding::X10;
            break;
        case 1015:
            if (on || m_mouseEncoding == MouseEncoding::Urxvt)
                m_mouseEncoding = on ? MouseEncoding::Urxvt : MouseEncoding::X10;
            break;
        case 2004: m_bracketedPaste = on; break;
        default: break;
        }
    }
}

// 1 set, 2 reset, 0 unknown, as DECRQM answers.
int TerminalScreen::modeState(int mode, bool dec) const {
    // The values must match what setMode() does. As modes that share a member replace each other,
    // at most one mouse mode and one encoding are answered as set.
    auto state = [](bool on) { return on ? 1 : 2; };
    if (!dec) {
        if (mode == 4)
            return state(m_insert);
        if (mode == 20)
            return state(m_keyModes.newline);
        return 0;
    }
    switch (mode) {
    case 1: return state(m_keyModes.applicationCursor);
    case 5: return state(m_reverse);
    case 6: return state(m_origin);
    case 7: return state(m_autowrap);
    case 12: return state(m_cursorBlink);
    case 25: return state(m_cursorVisible);
    case 47:
    case 1047:
    case 1049: return state(altScreen());
    case 69: return state(m_leftRightMode);
    case 1000: return state(m_mouse == MouseMode::Click);
    case 1002: return state(m_mouse == MouseMode::Drag);
    case 1003: return state(m_mouse == MouseMode::Move);
    case 1004: return state(m_focusReports);
    case 1005: return state(m_mouseEncoding == MouseEncoding::Utf8);
    case 1006: return state(m_mouseEncoding == MouseEncoding::Sgr);
    case 1015: return state(m_mouseEncoding == MouseEncoding::Urxvt);
    case 2004: return state(m_bracketedPaste);
    default: return 0;
    }
}

void TerminalScreen::setAltScreen(bool on) {
    Buffer* next = on ? &m_alt : &m_primary;
    // A repeated switch has to stop here: with the alternate buffer already on show, the lines
    // below would overwrite the primary buffer's cursor with the alternate one's.
    if (next == m_active)
        return;
    if (on) {
        // resize() needs this position to refit the primary buffer while it is hidden, as
        // m_cursorRow and m_cursorCol then belong to the alternate one.
        m_primaryCursorRow = m_cursorRow;
        m_primaryCursorCol = m_cursorCol;
    }
    m_active = next;
    // Each buffer has its own stack of keyboard flags, so the mode that keys are encoded with
    // follows the switch.
    followKeyboardFlags();
    markDirty(0, m_rows - 1);
}

// The kitty keyboard protocol: CSI > flags u pushes, CSI < n u pops n,
// CSI = flags ; how u sets (1), adds (2) or takes away (3) flags, CSI ? u
// asks. Of its flags only the first (modified keys in full) is honoured,
// and a query answers with that.
void TerminalScreen::keyboardProtocol(const TerminalSequence& seq) {
    constexpr int kHonoured = 1;
    constexpr std::size_t kDepth = 16;
    std::vector<int>& stack = m_keyboardFlags[altScreen() ? 1 : 0];
    // Flags that are not honoured are dropped before they are stored: pushing 5 stores 1, and a
    // later query answers 1.
    const int flags = seq.param(0, 0, false) & kHonoured;
    switch (seq.leader) {
    case '>':
        // A full stack lets its oldest entry go.
        if (stack.size() >= kDepth)
            stack.erase(stack.begin());
        stack.push_back(flags);
        break;
    case '<':
        // The count is held to the stack's size, so popping 99 from two entries empties the stack.
        stack.resize(stack.size() - std::min(stack.size(), std::size_t(seq.param(0, 1))));
        break;
    case '=': {
        // There has to be an entry for `=` to change, even when nothing was ever pushed.
        if (stack.empty())
            stack.push_back(0);
        const int how = seq.param(1, 1);
        int& top = stack.back();
        top = how == 1 ? flags : how == 2 ? (top | flags) : how == 3 ? (top & ~flags) : top;
        break;
    }
    case '?': reply("\x1b[?" + number(stack.empty() ? 0 : stack.back()) + 'u'); break;
    default: break;
    }
    followKeyboardFlags();
}

void TerminalScreen::followKeyboardFlags() {
    const std::vector<int>& stack = m_keyboardFlags[altScreen() ? 1 : 0];
    // An empty stack means that no flags are in force.
    m_keyModes.disambiguate = !stack.empty() && (stack.back() & 1);
}

void TerminalScreen::deviceStatus(const TerminalSequence& seq) {
    const int what = seq.param(0, 0, false);
    if (what == 5 && !seq.leader) {
        reply("\x1b[0n");
    } else if (what == 6) {
        // The position is 1-based and, under origin mode, counted from the margin, as CUP takes
        // it: with m_top at 4 and the cursor on row 6 the answer is row 3.
        const int row = m_cursorRow - (m_origin ? m_top : 0) + 1;
        const int col = m_cursorCol - (m_origin && m_leftRightMode ? m_left : 0) + 1;
        reply("\x1b[" + QByteArray(seq.leader == '?' ? "?" : "") + number(row) + ';' + number(col) + 'R');
    }
}

QString TerminalScreen::linkTarget(std::uint16_t link) const {
    // Links are numbered from 1, and 0 in a cell means no link. A number outside the table gives
    // an empty string.
    return link > 0 && link <= m_links.size() ? m_links[link - 1] : QString();
}

void TerminalScreen::osc(std::string_view text) {
    m_lastChar = 0;
    const auto semicolon = text.find(';');
    if (semicolon == std::string_view::npos)
        return;
    const std::string_view command = text.substr(0, semicolon);
    if (command == "10" || command == "11") {
        answerColors(command == "10" ? 10 : 11, text.substr(semicolon + 1));
        return;
    }
    if (command == "52") {
        writeClipboard(text.substr(semicolon + 1));
        return;
    }
    if (command == "8") {
        // "8;params;target": the text that follows belongs to the target,
        // until an empty one ends the link.
        const std::string_view rest = text.substr(semicolon + 1);
        const auto end = rest.find(';');
        const std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The link ends first, so an empty or overlong target, or a new one when the table is
        // full, leaves the following text unlinked and not tied to the previous target.
        m_pen.link = 0;
        if (target.empty() || target.size() > std::size_t(kMaxLinkLength))
            return;
        const QString url = QString::fromUtf8(target.data(), qsizetype(target.size()));
        // A target seen before gets its old number again, so repeated links take up no new
        // entries. A new one gets the size of the table after it was added, its index plus one.
        if (const auto known = m_linkIds.constFind(url); known != m_linkIds.cend()) {
            m_pen.link = *known;
        } else if (m_links.size() < std::size_t(kMaxLinks)) {
            m_links.push_back(url);
            m_pen.link = std::uint16_t(m_links.size());
            m_linkIds.insert(url, m_pen.link);
        }
        return;
    }
    if (command != "0" && command != "2")
        return;
    const std::string_view title = text.substr(semicolon + 1);
    m_title = QString::fromUtf8(title.data(), qsizetype(title.size()));
    if (onTitle)
        onTitle(m_title);
}

// OSC 10 and 11 with "?" ask for the default foreground and background
// colour; "OSC 10;?;?" asks for both. Programs do not set them: the pane
// style does.
void TerminalScreen::answerColors(int first, std::string_view queries) {
    // The answer ends the way the question did, with BEL or with ST, as a program may wait for
    // just that ending.
    const QByteArray end = m_parser.stringEndedWithBell() ? QByteArray("\x07") : QByteArray("\x1b\\");
    int which = first;
    // Each further field asks for the next colour: "10;?;?" answers 10 and then 11. The loop ends
    // after 11, as m_defaultColors is read at which - 10, and a field other than "?" is passed
    // over.
    while (which <= 11) {
        const auto semicolon = queries.find(';');
        if (queries.substr(0, semicolon) == "?") {
            const std::uint32_t rgb = m_defaultColors[which - 10];
            QByteArray answer = "\x1b]" + number(which) + ";rgb:";
            for (const int shift : {16, 8, 0}) {
                // Four hex digits a channel, as xterm answers: 0xAB is ABAB.
                const QByteArray channel = QByteArray::number(rgb >> shift & 0xFF, 16).rightJustified(2, '0');
                answer += channel + channel + (shift ? "/" : "");
            }
            reply(answer + end);
        }
        if (semicolon == std::string_view::npos)
            break;
        queries.remove_prefix(semicolon + 1);
        ++which;
    }
}

// "52;selector;base64": a program copies text, as editors and multiplexers
// running here (or on a host reached over ssh) do.
void TerminalScreen::writeClipboard(std::string_view selectorAndData) {
    // A string that was cut off is dropped whole, since part of the data would put truncated text
    // on the clipboard.
    const auto semicolon = selectorAndData.find(';');
    if (!onClipboard || semicolon == std::string_view::npos || m_parser.stringCut())
        return;
    const std::string_view selector = selectorAndData.substr(0, semicolon);
    const std::string_view data = selectorAndData.substr(semicolon + 1);
    // "?" asks for the clipboard's text: what the user copied elsewhere (a
    // password, say) is no program's to read. Empty data, which would clear
    // the clipboard, does nothing either.
    if (data.empty() || data == "?")
        return;
    // An empty selector or one naming c, p or s is accepted. The other known letters alone, such
    // as "q" or "0", do nothing, and an unknown letter refuses the request even next to a known
    // one.
    const bool clipboard = selector.empty() || selector.find_first_of("cps") != std::string_view::npos;
    if (!clipboard || selector.find_first_not_of("cpqs01234567") != std::string_view::npos)
        return;
    // fromRawData() makes no copy; the bytes belong to the parser's string and are needed only
    // during this call. Any character that is not base64 makes the decoding fail and leaves the
    // clipboard as it was.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data.data(), qsizetype(data.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > qsizetype(TerminalParser::kMaxClipboardBytes))
        return;
    onClipboard(QString::fromUtf8(decoded.decoded), selector.find_first_of("ps") != std::string_view::npos);
}

void TerminalScreen::dcs(const TerminalSequence& seq, std::string_view data) {
    m_lastChar = 0;
    // DECRQSS: the settings that a program asks back.
    if (seq.intermediate != '$' || seq.final != 'q' || seq.leader || seq.count)
        return;
    QByteArray value;
    if (data == "m") {
        // The answer starts with a reset, so that replaying it gives exactly this pen: bold in
        // palette colour 1 reads "0;1;38;5;1m".
        value = "0";
        const auto& a = m_pen.attrs;
        const std::pair<std::uint16_t, const char*> flags[] = {
            {CellAttr::Bold, "1"},  {CellAttr::Faint, "2"},   {CellAttr::Italic, "3"}, {CellAttr::Blink, "5"},
            {CellAttr::Reverse, "7"}, {CellAttr::Conceal, "8"}, {CellAttr::Strike, "9"},
        };
        for (const auto& [bit, code] : flags) {
            if (a & bit)
                value += QByteArray(";") + code;
        }
        // A double underline is answered as 21 and a kind above that as 4:3, both of which
        // selectGraphicRendition() reads back as the same kind.
        if (m_pen.underline())
            value += m_pen.underline() == 1 ? ";4" : m_pen.underline() == 2 ? ";21" : ";4:3";
        auto colour = [&value](const CellColor& c, int base) {
            if (c.kind() == CellColor::Indexed)
                value += ';' + number(base + 8) + ";5;" + number(c.index());
            else if (c.kind() == CellColor::Rgb)
                value += ';' + number(base + 8) + ";2;" + number(int(c.rgbValue() >> 16)) + ';' +
                         number(int(c.rgbValue() >> 8 & 0xFF)) + ';' + number(int(c.rgbValue() & 0xFF));
        };
        colour(m_pen.fg, 30);
        colour(m_pen.bg, 40);
        value += 'm';
    } else if (data == "r") {
        value = number(m_top + 1) + ';' + number(m_bottom + 1) + 'r';
    } else if (data == "s") {
        value = number(m_left + 1) + ';' + number(m_right + 1) + 's';
    } else if (data == " q") {
        // The reverse of the cursor style sequence: each shape has its odd, blinking number, plus
        // 1 when steady, so a steady bar is 6.
        const int shape = m_cursorShape == CursorShape::Block ? 1 : m_cursorShape == CursorShape::Underline ? 3 : 5;
        value = number(shape + (m_cursorBlink ? 0 : 1)) + " q";
    }
    // An empty value means that the setting is not known, which is answered with 0 where a valid
    // answer has 1.
    reply(value.isEmpty() ? QByteArray("\x1bP0$r\x1b\\") : "\x1bP1$r" + value + "\x1b\\");
}

void TerminalScreen::saveCursor() {
    // One slot for each buffer, so a program on the alternate screen cannot overwrite what was
    // saved on the primary one.
    SavedCursor& s = m_saved[altScreen() ? 1 : 0];
    s.row = m_cursorRow;
    s.col = m_cursorCol;
    s.wrapNext = m_wrapNext;
    s.origin = m_origin;
    s.pen = m_pen;
    std::copy(std::begin(m_charsets), std::end(m_charsets), s.charsets);
    s.shift = m_shift;
}

void TerminalScreen::restoreCursor() {
    const SavedCursor& s = m_saved[altScreen() ? 1 : 0];
    // The position is clamped to the present size, and a saved pending wrap comes back only if
    // autowrap is still on.
    m_cursorRow = std::clamp(s.row, 0, m_rows - 1);
    m_cursorCol = std::clamp(s.col, 0, m_cols - 1);
    m_wrapNext = s.wrapNext && m_autowrap;
    m_origin = s.origin;
    m_pen = s.pen;
    std::copy(std::begin(s.charsets), std::end(s.charsets), m_charsets);
    m_shift = s.shift;
    m_singleShift = -1;
}

void TerminalScreen::softReset() {
    // Resets what affects how text is written, both saved cursors included, but leaves the
    // screen's contents, the cursor's position and the buffer on show. The mouse and paste modes
    // are left to resetModes().
    m_cursorVisible = true;
    m_insert = false;
    m_origin = false;
    m_autowrap = true;
    m_keyModes.applicationCursor = false;
    m_keyModes.applicationKeypad = false;
    m_leftRightMode = false;
    resetMargins();
    m_pen = Pen{};
    std::fill(std::begin(m_charsets), std::end(m_charsets), 'B');
    m_shift = 0;
    m_singleShift = -1;
    m_saved[0] = m_saved[1] = SavedCursor{};
}

void TerminalScreen::leaveProgramModes() {
    // The cursor is restored before resetModes(), whose softReset() empties both saved slots;
    // afterwards the position on the primary screen would be gone.
    if (altScreen()) {
        setAltScreen(false);
        restoreCursor();
    }
    resetModes();
}

void TerminalScreen::resetModes() {
    softReset();
    m_parser.reset();
    m_keyModes = TerminalKeys::Modes{};
    for (auto& stack : m_keyboardFlags)
        stack.clear();
    m_mouse = MouseMode::None;
    m_mouseEncoding = MouseEncoding::X10;
    m_focusReports = false;
    m_bracketedPaste = false;
}

void TerminalScreen::fullReset() {
    // The primary buffer comes back first, because erase() works on the active one. resetModes()
    // also has to run before that erase, which fills cells with the pen's colours. The scrollback
    // is kept.
    setAltScreen(false);
    resetModes();
    m_reverse = false;
    m_cursorBlink = true;
    m_cursorShape = CursorShape::Block;
    m_lastChar = 0;
    resetTabs(0);
    erase(0, m_rows, 0, m_cols);
    for (std::size_t r = 0; r < std::size_t(m_rows); ++r) {
        m_primary[r].size = 0;
        m_alt[r] = TerminalLine{std::vector<Cell>(std::size_t(m_cols)), false, false, 0};
    }
    moveTo(0, 0);
    markDirty(0, m_rows - 1);
}

// DECCOLM: the width stays as the view has it, but the screen is erased,
// the cursor homed and the margins reset, as programs that use it expect.
void TerminalScreen::columnMode() {
    m_leftRightMode = false;
    resetMargins();
    erase(0, m_rows, 0, m_cols);
    moveTo(0, 0);
}

// For answers that the terminal gives by itself. What the user types or does with the mouse goes
// through input() to another callback; with no callback set the bytes are dropped.
void TerminalScreen::reply(const QByteArray& bytes) {
    if (onOutput)
        onOutput(bytes.constData(), std::size_t(bytes.size()));
}

void TerminalScreen::input(const QByteArray& bytes) {
    if (onInput)
        onInput(bytes.constData(), std::size_t(bytes.size()));
}

// ---- cursor -----------------------------------------------------------------

void TerminalScreen::moveTo(int row, int col) {
    if (m_origin) {
        row = std::clamp(row, m_top, m_bottom);
        if (m_leftRightMode)
            col = std::clamp(col, m_left, m_right);
    }
    // The row is settled before the column, since the last column depends on the row: double-width
    // lines have fewer. Callers may therefore pass positions far off the screen.
    m_cursorRow = std::clamp(row, 0, m_rows - 1);
    m_cursorCol = std::clamp(col, 0, lastColumn(m_cursorRow));
    m_wrapNext = false;
}

void TerminalScreen::index() {
    m_wrapNext = false;
    // Only a cursor exactly on the bottom margin scrolls the region. Below the region it moves
    // down and stops on the last row, and on the margin row but outside the left and right margins
    // nothing happens.
    if (m_cursorRow == m_bottom) {
        if (!m_leftRightMode || (m_cursorCol >= m_left && m_cursorCol <= m_right))
            scrollUp(1, true);
    } else if (m_cursorRow < m_rows - 1) {
        ++m_cursorRow;
    }
}

void TerminalScreen::reverseIndex() {
    m_wrapNext = false;
    // The mirror of index(): the top margin scrolls the region down, and a cursor above the region
    // stops on row 0.
    if (m_cursorRow == m_top) {
        if (!m_leftRightMode || (m_cursorCol >= m_left && m_cursorCol <= m_right))
            scrollDown(1);
    } else if (m_cursorRow > 0) {
        --m_cursorRow;
    }
}

void TerminalScreen::lineFeed() {
    index();
    if (m_keyModes.newline)
        carriageReturn();
}

void TerminalScreen::carriageReturn() {
    m_cursorCol = leftEdge();
    m_wrapNext = false;
}

void TerminalScreen::tabForward(int n) {
    const int right = rightEdge();
    int col = m_cursorCol;
    // Each round takes at least one step, so a cursor standing on a stop leaves it. From column 3
    // one tab goes to 8 with the default stops, and without a stop ahead the cursor halts at the
    // right edge.
    while (n-- > 0 && col < right) {
        ++col;
        while (col < right && !m_tabs[std::size_t(col)])
            ++col;
    }
    m_cursorCol = col;
    m_wrapNext = false;
}

void TerminalScreen::tabBackward(int n) {
    const int left = leftEdge();
    int col = m_cursorCol;
    while (n-- > 0 && col > left) {
        --col;
        while (col > left && !m_tabs[std::size_t(col)])
            --col;
    }
    m_cursorCol = col;
    m_wrapNext = false;
}

void TerminalScreen::resetMargins() {
    m_top = 0;
    m_bottom = m_rows - 1;
    m_left = 0;
    m_right = m_cols - 1;
}

void TerminalScreen::resetTabs(int from) {
    m_tabs.resize(std::size_t(m_cols));
    // Every eighth column except the first gets a stop; columns before `from` are left as they
    // are.
    for (int c = std::max(from, 0); c < m_cols; ++c)
        m_tabs[std::size_t(c)] = c % 8 == 0 && c > 0;
}

void TerminalScreen::scrollUp(int n, bool keep) {
    // `keep` only allows rows to go to the scrollback. scrollRect() does it just for the primary
    // buffer, and only when the region covers the full width and starts at row 0.
    const int left = m_leftRightMode ? m_left : 0;
    const int right = m_leftRightMode ? m_right : m_cols - 1;
    scrollRect(m_top, m_bottom + 1, left, right + 1, n, 0, keep);
}

void TerminalScreen::scrollDown(int n) {
    const int left = m_leftRightMode ? m_left : 0;
    const int right = m_leftRightMode ? m_right : m_cols - 1;
    scrollRect(m_top, m_bottom + 1, left, right + 1, -n, 0);
}

// ---- input ------------------------------------------------------------------

void TerminalScreen::sendKey(TerminalKeys::Key key, int mods) { input(TerminalKeys::encodeKey(key, mods, m_keyModes)); }
void TerminalScreen::sendChar(char32_t c, int mods) { input(TerminalKeys::encodeChar(c, mods)); }

void TerminalScreen::startPaste() {
    // The marks are sent only in bracketed paste mode, which lets the program tell pasted text
    // from typing. endPaste() sends the closing one.
    if (m_bracketedPaste)
        input("\x1b[200~");
}

void TerminalScreen::endPaste() {
    if (m_bracketedPaste)
        input("\x1b[201~");
}

void TerminalScreen::focusIn() {
    if (m_focusReports)
        input("\x1b[I");
}

void TerminalScreen::focusOut() {
    if (m_focusReports)
        input("\x1b[O");
}

void TerminalScreen::mouseMove(int row, int col, int mods) {
    row = std::clamp(row, 0, m_rows - 1);
    col = std::clamp(col, 0, m_cols - 1);
    // A report goes out only when the mouse enters another cell, not for movement within one. The
    // position is kept even with reports off, because mouseButton() takes it from here.
    if (row == m_mouseRow && col == m_mouseCol)
        return;
    m_mouseRow = row;
    m_mouseCol = col;
    if ((m_mouse == MouseMode::Drag && m_mouseButtons) || m_mouse == MouseMode::Move) {
        int button = 3; // none held
        for (int b = 0; b < 3; ++b) {
            if (m_mouseButtons & (1 << b)) {
                button = b;
                break;
            }
        }
        // 32 marks motion. Dragging with the first button gives 32, moving with none held gives 3
        // | 32 = 35; with several held the lowest one is named.
        mouseReport(button | 32, true, row, col, mods);
    }
}

void TerminalScreen::mouseButton(int button, bool pressed, int mods) {
    // The held buttons are tracked before the mode is looked at, so a drag is recognised even when
    // the program turned reports on after the press.
    if (button >= 1 && button <= 3) {
        const int bit = 1 << (button - 1);
        m_mouseButtons = pressed ? (m_mouseButtons | bit) : (m_mouseButtons & ~bit);
    }
    if (m_mouse == MouseMode::None || m_mouseRow < 0)
        return;
    int code;
    if (button >= 1 && button <= 3)
        code = button - 1;
    else if (button >= 4 && button <= 7 && pressed)
        code = 64 + button - 4;
    else
        return;
    mouseReport(code, pressed, m_mouseRow, m_mouseCol, mods);
}

void TerminalScreen::mouseReport(int code, bool pressed, int row, int col, int mods) {
    // The modifiers take bits of their own next to the button: Control with the first button is 0
    // | 16 = 16.
    if (mods & TerminalKeys::Shift)
        code |= 4;
    if (mods & TerminalKeys::Alt)
        code |= 8;
    if (mods & TerminalKeys::Control)
        code |= 16;
    switch (m_mouseEncoding) {
    case MouseEncoding::Sgr:
        // SGR writes decimal numbers and tells a release by its final letter, so the code still
        // says which button was let go. The other encodings replace the button's two low bits with
        // 3 on release.
        input("\x1b[<" + number(code) + ';' + number(col + 1) + ';' + number(row + 1) + (pressed ? 'M' : 'm'));
        return;
    case MouseEncoding::Urxvt:
        if (!pressed)
            code = (code & ~3) | 3;
        input("\x1b[" + number(code + 32) + ';' + number(col + 1) + ';' + number(row + 1) + 'M');
        return;
    case MouseEncoding::X10:
    case MouseEncoding::Utf8: {
        if (!pressed)
            code = (code & ~3) | 3;
        // Each value has to fit one byte for X10, or two bytes of UTF-8, which reach 2047. With
        // the offset of 33, X10 gets no further than column 222 counted from 0.
        const int limit = m_mouseEncoding == MouseEncoding::X10 ? 255 : 2047;
        if (code + 32 > limit || col + 33 > limit || row + 33 > limit)
            return; // not expressible
        QByteArray out("\x1b[M");
        for (const int v : {code + 32, col + 33, row + 33}) {
            if (m_mouseEncoding == MouseEncoding::X10 || v < 0x80) {
                out += char(v);
            } else {
                // Two-byte UTF-8 by hand: column 100 is sent as 133, the bytes 0xC2 0x85.
                out += char(0xC0 | (v >> 6));
                out += char(0x80 | (v & 0x3F));
            }
        }
        input(out);
        return;
    }
    }
}

const TerminalLine& TerminalScreen::lineAt(int index) const {
    // Index 0 is the oldest row of the scrollback, and the active buffer's rows follow it. Out of
    // range gives this shared empty line, so the reference returned always names an object.
    static const TerminalLine none;
    const int history = historySize();
    if (index < 0 || index >= history + m_rows)
        return none;
    if (index < history)
        return m_history[std::size_t(index)];
    return (*m_active)[std::size_t(index - history)];
}

std::uint32_t TerminalScreen::paletteColor(int index) {
    // xterm's standard colours, then the 6×6×6 cube, then 24 greys.
    static const std::uint32_t base[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    index = std::clamp(index, 0, 255);
    if (index < 16)
        return base[index];
    if (index < 232) {
        const int i = index - 16;
        auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
        // Index 196 is 180 within the cube: red 180 / 36 = 5, green and blue 0. Level 5 is 55 +
        // 200 = 255, so the colour is 0xFF0000.
        return std::uint32_t(level(i / 36) << 16 | level((i / 6) % 6) << 8 | level(i % 6));
    }
    const int grey = 8 + (index - 232) * 10;
    return std::uint32_t(grey << 16 | grey << 8 | grey);
}

TerminalScreen::Damage TerminalScreen::takeDamage() {
    // Collecting also clears: -1 stands for no dirty rows, and the count of rows that went to the
    // scrollback starts again from 0.
    Damage d{m_dirtyFirst, m_dirtyLast, m_scrolledOut};
    m_dirtyFirst = m_dirtyLast = -1;
    m_scrolledOut = 0;
    return d;
}

void TerminalScreen::blank(TerminalLine& line, int from, int to) const {
    // Only the pen's colours go into the cells, not its attributes, so blanks are neither
    // underlined nor protected. Wide characters cut at the ends and the dirty range are left to
    // the caller.
    if (to <= from)
        return;
    Cell* first = line.cells.data() + from;
    // Cells are filled whole, not member by member: a new row is blanked
    // for every line of output. An empty cell in the default colours is
    // all zero bytes.
    static_assert(std::is_trivially_copyable_v<Cell>);
    if (m_pen.fg.isDefault() && m_pen.bg.isDefault()) {
        std::memset(static_cast<void*>(first), 0, std::size_t(to - from) * sizeof(Cell));
        return;
    }
    Cell empty;
    std::memset(static_cast<void*>(&empty), 0, sizeof empty);
    empty.pen.fg = m_pen.fg;
    empty.pen.bg = m_pen.bg;
    for (Cell* c = first; c != first + (to - from); ++c)
        std::memcpy(static_cast<void*>(c), &empty, sizeof empty);
}

void TerminalScreen::resizeBuffer(std::vector<TerminalLine>& buffer, int cols) {
    for (auto& line : buffer) {
        // The old length is needed after the resize, to find the last cell that was there before.
        // A scrollback row of 10 cells ending in a left half gets its right half put back in
        // column 10.
        const std::size_t had = line.cells.size();
        line.cells.resize(std::size_t(cols));
        // The scrollback keeps no right half of a wide character at the end.
        if (had > 0 && had < std::size_t(cols) && line.cells[had - 1].isWide())
            line.cells[had] = line.cells[had - 1].wideTail();
        // A wide character cut in half at the new margin becomes a blank.
        if (cols > 0 && line.cells.back().isWide())
            line.cells.back() = Cell{};
    }
}

// The signs: a positive `downward` moves the contents up and blanks rows at the bottom, and a
// positive `rightward` moves them left and blanks cells at the right end. Negative counts open
// space at the top or on the left.
void TerminalScreen::scrollRect(int startRow, int endRow, int startCol, int endCol, int downward, int rightward, bool keep) {
    startRow = std::clamp(startRow, 0, m_rows);
    endRow = std::clamp(endRow, startRow, m_rows);
    startCol = std::clamp(startCol, 0, m_cols);
    endCol = std::clamp(endCol, startCol, m_cols);
    const int height = endRow - startRow;
    const int width = endCol - startCol;
    if (height == 0 || width == 0)
        return;
    auto& buf = *m_active;

    if (rightward == 0 && startCol == 0 && endCol == m_cols) {
        const int n = std::min(std::abs(downward), height);
        if (downward > 0) {
            // Only rows leaving the very top of the primary screen are history. The alternate
            // screen and regions that start further down lose theirs.
            if (keep && startRow == 0 && m_active == &m_primary) {
                // The rows keep their cells; they are blanked below once
                // rotated to the bottom.
                for (int i = 0; i < n; ++i)
                    pushHistory(buf[std::size_t(i)]);
                m_scrolledOut += n;
            }
            // The rows that left come round to the other end and are reused there, so a scroll
            // allocates no new rows. Their old text, wrap mark and size have to be cleared for
            // that.
            rotateRows(buf, startRow, startRow + n, endRow);
            for (int r = endRow - n; r < endRow; ++r) {
                buf[std::size_t(r)].wrapped = false;
                buf[std::size_t(r)].size = 0;
                blank(buf[std::size_t(r)], 0, m_cols);
            }
        } else if (downward < 0) {
            rotateRows(buf, startRow, endRow - n, endRow);
            for (int r = startRow; r < startRow + n; ++r) {
                buf[std::size_t(r)].wrapped = false;
                buf[std::size_t(r)].size = 0;
                blank(buf[std::size_t(r)], 0, m_cols);
            }
        }
        markDirty(startRow, endRow - 1);
        return;
    }

    // A part of the screen moves: shift cells row by row, then blank what
    // the move uncovered.
    const int dy = std::clamp(downward, -height, height);
    const int dx = std::clamp(rightward, -width, width);
    auto copyRow = [&](int dst, int src) {
        auto& d = buf[std::size_t(dst)].cells;
        const auto& s = buf[std::size_t(src)].cells;
        // Within one row source and target overlap, so the direction matters: cells going left are
        // copied from the left end and cells going right from the right end, before they are
        // overwritten.
        if (dx >= 0)
            std::copy(s.begin() + startCol + dx, s.begin() + endCol, d.begin() + startCol);
        else
            std::copy_backward(s.begin() + startCol, s.begin() + endCol + dx, d.begin() + endCol);
    };
    // The same holds for rows: moving up starts at the top and moving down at the bottom, so that
    // each source row is read before it is written.
    if (dy >= 0) {
        for (int r = startRow; r < endRow - dy; ++r)
            copyRow(r, r + dy);
    } else {
        for (int r = endRow - 1; r >= startRow - dy; --r)
            copyRow(r, r + dy);
    }
    if (dy > 0)
        erase(endRow - dy, endRow, startCol, endCol);
    else if (dy < 0)
        erase(startRow, startRow - dy, startCol, endCol);
    if (dx > 0)
        erase(startRow, endRow, endCol - dx, endCol);
    else if (dx < 0)
        erase(startRow, endRow, startCol, startCol - dx);
    // Cells moved sideways may have left a wide character cut in two.
    if (dx != 0) {
        for (int r = startRow; r < endRow; ++r)
            dropBrokenHalves(buf[std::size_t(r)].cells, startCol, endCol);
    }
    markDirty(startRow, endRow - 1);
}

void TerminalScreen::erase(int startRow, int endRow, int startCol, int endCol, bool selective) {
    // Any range may be passed in: it is cut to the screen, and an empty or reversed one does
    // nothing.
    startRow = std::clamp(startRow, 0, m_rows);
    endRow = std::clamp(endRow, startRow, m_rows);
    startCol = std::clamp(startCol, 0, m_cols);
    endCol = std::clamp(endCol, startCol, m_cols);
    if (startRow == endRow || startCol == endCol)
        return;
    for (int r = startRow; r < endRow; ++r) {
        auto& line = (*m_active)[std::size_t(r)];
        // Blanking half of a wide character blanks all of it.
        int from = startCol, to = endCol;
        if (from > 0 && line.cells[std::size_t(from)].isWideTail())
            --from;
        if (to < m_cols && line.cells[std::size_t(to)].isWideTail())
            ++to;
        // Selective erase blanks one cell at a time around the protected ones and leaves the row's
        // wrap mark and size alone.
        if (selective) {
            for (int c = from; c < to; ++c) {
                if (!(line.cells[std::size_t(c)].pen.attrs & CellAttr::Protected))
                    blank(line, c, c + 1);
            }
            continue;
        }
        blank(line, from, to);
        // Once its end is gone the row no longer continues on the next one. Without this, copied
        // text and re-flow would join the two.
        if (endCol == m_cols)
            line.wrapped = false;
        if (startCol == 0 && endCol == m_cols)
            line.size = 0;
    }
    markDirty(startRow, endRow - 1);
}

// Fits the primary buffer to `rows` rows, re-flowing it with its scrollback
// when the width changes; the cursor given (a row of the buffer, a column up
// to the width) comes back where it ended up.
void TerminalScreen::refitPrimary(int rows, int cols, int& cursorRow, int& cursorCol, int anchorRow) {
    if (cols == m_cols) {
        auto& primary = m_primary.lines();
        const RowSpan span = rowsToShow(primary.data(), m_rows, rows, cursorRow, anchorRow);
        std::vector<TerminalLine> next;
        next.reserve(std::size_t(rows));
        int top = span.top;
        // Growing from 24 to 30 rows asks for six from the scrollback. If it has only four, those
        // go on top, the cursor moves down by four, and the resize below adds two blank rows at
        // the bottom.
        if (top < 0) {
            const int back = std::min<int>(-top, int(m_history.size()));
            for (int i = back; i > 0; --i)
                next.push_back(std::move(m_history[m_history.size() - std::size_t(i)]));
            // The moved-out rows are removed only after the loop above, which counts their places
            // from the end of the scrollback.
            for (int i = 0; i < back; ++i)
                m_history.pop_back();
            cursorRow += back;
            top = 0;
        } else {
            for (int r = 0; r < top; ++r)
                pushHistory(m_primary[std::size_t(r)]);
            cursorRow -= top;
        }
        next.insert(next.end(), std::make_move_iterator(primary.begin() + top),
                    std::make_move_iterator(primary.begin() + span.end));
        next.resize(std::size_t(rows));
        // Rows from the scrollback hold only their used cells and have to be brought to full width
        // again.
        resizeBuffer(next, cols);
        primary = std::move(next);
        return;
    }

    TerminalReflow flow(m_cols, cols);
    flow.reserve(m_history.size() + m_primary.size());
    // Scrollback and screen go through one re-flow, oldest first, because a logical line can start
    // in the one and end in the other.
    for (std::size_t i = 0; i < m_history.size(); ++i)
        flow.add(std::move(m_history[i]));
    m_history.clear();
    const int cursorAt = std::clamp(cursorRow, 0, m_rows - 1);
    for (int r = 0; r < m_rows; ++r)
        flow.add(std::move(m_primary[std::size_t(r)]), r == cursorAt ? std::clamp(cursorCol, 0, m_cols) : -1, r == 0);
    flow.finish();

    auto& out = flow.rows();
    const int screenTop = flow.screenTopRow();
    // The span is worked out on the rows from the old screen's top on, so a negative top reaches
    // back into the re-flowed scrollback. screenTop is added again below to get positions in
    // `out`.
    const RowSpan span =
        rowsToShow(out.data() + screenTop, int(out.size()) - screenTop, rows, flow.cursorRow() - screenTop, anchorRow);
    const int top = std::max(screenTop + span.top, 0);
    const int end = screenTop + span.end;
    // What is above goes into the scrollback, as much as it keeps; rows of
    // the old screen keep only their used cells there.
    const int dropped = std::max(top - scrollbackLimit(), 0);
    m_historyBase += dropped;
    for (int i = dropped; i < top; ++i) {
        if (i < screenTop)
            m_history.push_back(std::move(out[std::size_t(i)]));
        else
            pushHistory(out[std::size_t(i)]);
    }
    auto& primary = m_primary.lines();
    primary.assign(std::make_move_iterator(out.begin() + top), std::make_move_iterator(out.begin() + end));
    primary.resize(std::size_t(rows));
    resizeBuffer(primary, cols);
    cursorRow = flow.cursorRow() - top;
    cursorCol = flow.cursorCol();
}

// ---- scrollback and text ----------------------------------------------------

void TerminalScreen::pushHistory(const TerminalLine& line) {
    // textBetween() takes a line's number as m_historyBase plus its index. The base therefore
    // moves on by one when append() answers true, which keeps the numbers of the remaining lines
    // in step.
    if (m_history.append(line, std::size_t(line.usedLength())))
        ++m_historyBase;
}

char32_t TerminalScreen::internCluster(const std::u32string& key) {
    // Returns what goes into Cell::ch: the cluster's number with ClusterBit set. Equal clusters
    // share one entry, so a cell can be copied without touching the table.
    if (auto it = m_clusterIndex.find(key); it != m_clusterIndex.end())
        return Cell::ClusterBit | it->second;
    // Output full of marks (random bytes, say) fills the table in a while,
    // and the marks of every later cluster would be lost for good: the
    // clusters no cell shows any more make room. When that leaves the
    // table nearly full (clusters on every row), it is searched again only
    // once an eighth of the scrollback has gone or after many refusals, so
    // that a search costs little for each line or character.
    if (m_clusters.size() >= kMaxClusters &&
        (!m_clustersFullAt || m_clustersRefused >= kMaxClusters / 4 ||
         m_historyBase - *m_clustersFullAt >= std::max<std::int64_t>(m_rows, std::int64_t(m_history.limit() / 8))))
        dropUnusedClusters();
    if (m_clusters.size() >= kMaxClusters) {
        // Refusals are counted so that the table is searched again after 65,536 / 4 = 16,384 of
        // them, even when nothing moves into the scrollback meanwhile.
        ++m_clustersRefused;
        // With no room left the cell shows the base character without its marks.
        return key[0];
    }
    const auto index = std::uint32_t(m_clusters.size());
    m_clusters.push_back(key);
    m_clusterIndex.emplace(std::move(key), index);
    return Cell::ClusterBit | index;
}

void TerminalScreen::dropUnusedClusters() {
    // Works in two passes over both buffers and the scrollback: the first gives each cluster still
    // in use a new number in the order met, the second writes the numbers into the cells. If cells
    // use 3 and then 1, 3 becomes 0 and 1 becomes 1.
    constexpr std::uint32_t unused = ~std::uint32_t(0);
    std::vector<std::uint32_t> renumbered(m_clusters.size(), unused);
    auto forEachCell = [this](auto visit) {
        for (Buffer* buffer : {&m_primary, &m_alt})
            for (std::size_t r = 0; r < buffer->size(); ++r)
                for (Cell& cell : (*buffer)[r].cells)
                    visit(cell);
        for (std::size_t i = 0; i < m_history.size(); ++i)
            for (Cell& cell : m_history[i].cells)
                visit(cell);
    };
    std::uint32_t kept = 0;
    forEachCell([&](const Cell& cell) {
        if (!cell.isCluster())
            return;
        const std::size_t index = cell.ch & ~Cell::ClusterBit;
        if (index < renumbered.size() && renumbered[index] == unused)
            renumbered[index] = kept++;
    });
    m_clustersRefused = 0;
    m_clustersFullAt.reset();
    // Above 49,152 entries still in use the search freed little. Remembering the base at this
    // point makes internCluster() wait before it searches again.
    if (kept > kMaxClusters / 4 * 3)
        m_clustersFullAt = m_historyBase;
    // Every cluster is still in use, so the old numbers stay valid and no cell has to be
    // rewritten.
    if (kept == m_clusters.size())
        return;
    std::vector<std::u32string> clusters(kept);
    m_clusterIndex.clear();
    for (std::size_t index = 0; index < renumbered.size(); ++index) {
        if (renumbered[index] == unused)
            continue;
        clusters[renumbered[index]] = std::move(m_clusters[index]);
        m_clusterIndex.emplace(clusters[renumbered[index]], renumbered[index]);
    }
    m_clusters = std::move(clusters);
    forEachCell([&](Cell& cell) {
        if (!cell.isCluster())
            return;
        const std::size_t index = cell.ch & ~Cell::ClusterBit;
        // A cell whose number is out of range shows U+FFFD: it still does.
        if (index < renumbered.size())
            cell.ch = Cell::ClusterBit | renumbered[index];
    });
    // Raised only when numbers have changed: anything that remembered a cell's cluster number from
    // before must not look it up in the new table.
    ++m_clusterGeneration;
}

void TerminalScreen::appendCellText(std::u32string& out, const Cell& cell) const {
    // The left half has already given the character, so the right half adds nothing.
    if (cell.isWideTail())
        return;
    if (cell.ch == 0)
        out.push_back(U' ');
    else if (cell.isCluster() && (cell.ch & ~Cell::ClusterBit) < m_clusters.size())
        out += m_clusters[cell.ch & ~Cell::ClusterBit];
    else if (cell.isCluster())
        out.push_back(U'\uFFFD');
    else
        out.push_back(cell.ch);
}

QString TerminalScreen::cellText(const Cell& cell) const {
    // Unlike appendCellText(), which gives a space for an empty cell to keep columns apart, a
    // single empty cell has no text here.
    if (cell.ch == 0 || cell.isWideTail())
        return {};
    std::u32string s;
    appendCellText(s, cell);
    return QString::fromStdU32String(s);
}

QString TerminalScreen::lineText(const TerminalLine& line, int from, int to) const {
    const int size = int(line.cells.size());
    // A negative `to` means the end of the row; otherwise `to` is exclusive. Spaces at the end are
    // cut whether they were printed or are only empty cells.
    if (to < 0 || to > size)
        to = size;
    from = std::clamp(from, 0, to);
    std::u32string s;
    for (int c = from; c < to; ++c)
        appendCellText(s, line.cells[std::size_t(c)]);
    while (!s.empty() && s.back() == U' ')
        s.pop_back();
    return QString::fromStdU32String(s);
}

QString TerminalScreen::wrappedRowText(const TerminalLine& line, int from) const {
    // A row that continues counts at its full width, less the column a wide character left empty.
    // A stored row of 75 cells on 80 columns gets five spaces, or four when it is padded, so words
    // on either side of the break stay apart.
    const int width = m_cols - (line.padded ? 1 : 0);
    const int stored = std::min(int(line.cells.size()), width);
    std::u32string s;
    for (int c = std::max(from, 0); c < stored; ++c)
        appendCellText(s, line.cells[std::size_t(c)]);
    // The scrollback keeps no trailing blanks; within a line they count.
    const int shown = stored + (stored > 0 && line.cells[std::size_t(stored - 1)].isWide() ? 1 : 0);
    // `shown` counts a left half at the end as two columns, since the scrollback does not store
    // its right half. A start beyond the stored cells shortens the fill.
    s.append(std::size_t(std::max(width - std::max(shown, from), 0)), U' ');
    return QString::fromStdU32String(s);
}

QByteArray TerminalScreen::normalBufferText() const {
    QString text;
    QString pending;
    std::vector<QString> lines;
    // Trailing spaces are cut only here, at the end of a logical line. Cutting them on each row
    // would join words across a wrap.
    auto endLine = [&] {
        while (pending.endsWith(QLatin1Char(' ')))
            pending.chop(1);
        lines.push_back(pending);
        pending.clear();
    };
    auto add = [&](const TerminalLine& line) {
        if (line.wrapped) {
            pending += wrappedRowText(line);
            return;
        }
        pending += lineText(line);
        endLine();
    };
    for (const auto& line : m_history)
        add(line);
    for (std::size_t r = 0; r < m_primary.size(); ++r)
        add(m_primary[r]);
    // The last row may still be marked as continuing, and its text would otherwise be left out.
    // Empty lines at the very end are then dropped.
    if (!pending.isEmpty())
        endLine();
    while (!lines.empty() && lines.back().isEmpty())
        lines.pop_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += lines[i];
    }
    return text.toUtf8();
}

QString TerminalScreen::textBetween(std::int64_t startLine, int startCol, std::int64_t endLine, int endCol) const {
    // The two ends may come in either order, as when a selection is dragged upwards.
    if (endLine < startLine || (endLine == startLine && endCol < startCol)) {
        std::swap(startLine, endLine);
        std::swap(startCol, endCol);
    }
    const std::int64_t first = m_historyBase;
    const std::int64_t last = m_historyBase + historySize() + m_rows - 1;
    QString out;
    // Lines already dropped from the scrollback are skipped. If the first line is among them, the
    // ones that follow are taken from column 0, as startCol belongs to that line only.
    for (std::int64_t abs = std::max(startLine, first); abs <= std::min(endLine, last); ++abs) {
        const auto& line = lineAt(int(abs - m_historyBase));
        const int from = abs == startLine ? startCol : 0;
        const int to = abs == endLine ? endCol : -1;
        // Wrapped rows are joined without a line break and keep their blanks up to the margin. The
        // last line always takes the other path, because it has to stop at endCol.
        if (abs != endLine && line.wrapped) {
            out += wrappedRowText(line, from);
            continue;
        }
        out += lineText(line, from, to);
        if (abs != endLine)
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace kestro
