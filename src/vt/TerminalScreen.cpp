#include "vt/TerminalScreen.h"

#include "vt/TerminalReflow.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kestro {

namespace {

constexpr std::size_t kMaxClusters = 1 << 16;
constexpr std::size_t kWritePiece = 4096;

TerminalScreen* screenOf(void* user) { return static_cast<TerminalScreen*>(user); }

int cbPutglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    TerminalScreen* screen = screenOf(user);
    if (info->width == 1 && !info->chars[1] && screen->putPlainGlyph(info->chars[0], pos.row, pos.col))
        return 1;
    screen->putGlyph(info->chars, info->width, pos.row, pos.col);
    return 1;
}

int cbMovecursor(VTermPos pos, VTermPos, int, void* user) {
    screenOf(user)->moveCursor(pos.row, pos.col);
    return 1;
}

int cbScrollrect(VTermRect rect, int downward, int rightward, void* user) {
    screenOf(user)->scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward);
    return 1;
}

int cbErase(VTermRect rect, int, void* user) {
    screenOf(user)->erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
}

int cbSetpenattr(VTermAttr attr, VTermValue* value, void* user) {
    screenOf(user)->setPenAttr(int(attr), value);
    return 1;
}

int cbSettermprop(VTermProp prop, VTermValue* value, void* user) {
    return screenOf(user)->setTermProp(int(prop), value) ? 1 : 0;
}

int cbBell(void* user) {
    screenOf(user)->bell();
    return 1;
}

int cbResize(int rows, int cols, VTermPos* delta, void* user) {
    screenOf(user)->resizeBuffers(rows, cols, &delta->row, &delta->col);
    return 1;
}

int cbSetlineinfo(int row, const VTermLineInfo* info, const VTermLineInfo*, void* user) {
    int size = 0;
    if (info->doubleheight)
        size = 1 + int(info->doubleheight);
    else if (info->doublewidth)
        size = 1;
    screenOf(user)->setLineInfo(row, size);
    return 1;
}

void cbOutput(const char* bytes, std::size_t length, void* user) { screenOf(user)->output(bytes, length); }

const VTermStateCallbacks kCallbacks = {
    cbPutglyph, cbMovecursor, cbScrollrect, nullptr, cbErase, nullptr,
    cbSetpenattr, cbSettermprop, cbBell, cbResize, cbSetlineinfo,
};

CellColor toCellColor(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&c))
        return CellColor::indexed(c.indexed.idx);
    return CellColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setBit(std::uint16_t& attrs, std::uint16_t bit, bool on) {
    attrs = on ? std::uint16_t(attrs | bit) : std::uint16_t(attrs & ~bit);
}

// std::rotate of rows [first, last) so that `middle` comes first. All the
// rows: the ring turns. Otherwise scrolling by one row is by far the most
// common case, and a plain shift is cheaper than the general algorithm.
void rotateRows(TerminalRows& rows, int first, int middle, int last) {
    if (first == 0 && std::size_t(last) == rows.size()) {
        rows.turn(std::size_t(middle));
        return;
    }
    auto& buf = rows.lines();
    const auto b = buf.begin();
    if (middle - first == 1) {
        TerminalLine top = std::move(buf[std::size_t(first)]);
        std::move(b + first + 1, b + last, b + first);
        buf[std::size_t(last - 1)] = std::move(top);
    } else if (last - middle == 1) {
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

RowSpan rowsToShow(const TerminalLine* buffer, int have, int rows, int cursorRow, int anchorRow) {
    cursorRow = std::clamp(cursorRow, 0, std::max(have - 1, 0));
    if (anchorRow >= 0) {
        const int top = cursorRow - std::min(anchorRow, rows - 1);
        return {top, std::min(have, top + rows)};
    }
    if (have <= rows)
        return {have - rows, have};
    int keep = cursorRow + 1;
    for (int r = have - 1; r >= keep; --r) {
        if (buffer[r].usedLength() != 0) {
            keep = r + 1;
            break;
        }
    }
    const int top = std::min(std::max(rows, keep) - rows, cursorRow);
    return {top, top + rows};
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int cols, int scrollbackLimit)
    : m_rows(std::max(rows, 1)), m_cols(std::max(cols, 1)), m_history(std::size_t(std::max(scrollbackLimit, 0))) {
    m_primary.lines().resize(std::size_t(m_rows));
    resizeBuffer(m_primary.lines(), m_cols);
    m_alt.lines().resize(std::size_t(m_rows));
    resizeBuffer(m_alt.lines(), m_cols);

    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, cbOutput, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &kCallbacks, this);
    vterm_state_reset(m_state, 1);
    m_dirtyFirst = 0;
    m_dirtyLast = m_rows - 1;
}

TerminalScreen::~TerminalScreen() { vterm_free(m_vt); }

void TerminalScreen::write(const char* bytes, std::size_t length) {
    // libvterm decodes a run of text into an array on the stack as long as
    // the rest of the input: a large write would overflow the stack, so it
    // gets the bytes in small pieces (its decoder carries a character split
    // between two pieces over). Each piece is scanned first for the
    // controls libvterm leaves out: it gets the bytes up to such a control,
    // then what the control still has to do.
    while (length > 0) {
        const std::size_t piece = std::min(length, kWritePiece);
        const char* end = bytes + piece;
        m_controls.start(bytes, piece);
        while (m_controls.position() < end) {
            const char* from = m_controls.position();
            // The text up to the control that ends the part is in the sets
            // and the faintness from before it.
            m_decGraphics = m_controls.decGraphics();
            setBit(m_pen.attrs, CellAttr::Faint, m_controls.faint());
            const char* to = m_controls.next();
            vterm_input_write(m_vt, from, std::size_t(to - from));
            const std::string followUp = m_controls.takeFollowUp();
            if (!followUp.empty())
                vterm_input_write(m_vt, followUp.data(), followUp.size());
        }
        bytes += piece;
        length -= piece;
    }
}

void TerminalScreen::resize(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == m_rows && cols == m_cols)
        return;
    // After a glyph in the last column libvterm keeps the cursor there,
    // waiting to wrap, and keeps it waiting when the grid narrows: after a
    // re-flow that would wrap the next glyph in the middle of a row. A step
    // one column wider first, which leaves the buffers alone, lets libvterm
    // put the cursor past the last column, where the re-flow places it
    // after the character it follows.
    if (cols < m_cols && m_active == &m_primary) {
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        if (cursorWaitsAtMargin(cursor.row, cursor.col)) {
            m_quietResize = true;
            vterm_set_size(m_vt, m_rows, m_cols + 1);
            m_quietResize = false;
        }
    }
    vterm_set_size(m_vt, rows, cols);
}

const TerminalLine& TerminalScreen::lineAt(int index) const {
    const int history = historySize();
    if (index < history)
        return m_history[std::size_t(std::max(index, 0))];
    return (*m_active)[std::size_t(std::min(index - history, m_rows - 1))];
}

int TerminalScreen::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return pos.row;
}

int TerminalScreen::cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return std::min(pos.col, m_cols - 1);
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
        return std::uint32_t(level(i / 36) << 16 | level((i / 6) % 6) << 8 | level(i % 6));
    }
    const int grey = 8 + (index - 232) * 10;
    return std::uint32_t(grey << 16 | grey << 8 | grey);
}

TerminalScreen::Damage TerminalScreen::takeDamage() {
    Damage d{m_dirtyFirst, m_dirtyLast, m_scrolledOut};
    m_dirtyFirst = m_dirtyLast = -1;
    m_scrolledOut = 0;
    return d;
}

void TerminalScreen::markDirty(int first, int last) {
    if (m_dirtyFirst < 0 || first < m_dirtyFirst)
        m_dirtyFirst = first;
    if (last > m_dirtyLast)
        m_dirtyLast = last;
}

void TerminalScreen::blank(TerminalLine& line, int from, int to) const {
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

// ---- callbacks of the state layer ------------------------------------------

// Most glyphs are one cell wide, continue the row and land on a cell that
// holds no part of a wide character: nothing else to look after, and the
// callback does it without a call.
[[gnu::always_inline]] inline bool TerminalScreen::putPlainGlyph(std::uint32_t ch, int row, int col) {
    if (row < 0 || row >= m_rows || col <= 0 || col >= m_cols)
        return false;
    Cell& target = (*m_active)[std::size_t(row)].cells[std::size_t(col)];
    if (target.pen.attrs & (CellAttr::Wide | CellAttr::WideTail))
        return false;
    target.ch = plainGlyph(ch);
    target.pen = m_pen;
    m_wrapRow = col >= m_cols - 2 ? row : -1;
    m_wrapFull = col == m_cols - 1;
    if (row < m_dirtyFirst || m_dirtyFirst < 0)
        m_dirtyFirst = row;
    if (row > m_dirtyLast)
        m_dirtyLast = row;
    return true;
}

void TerminalScreen::putGlyph(const std::uint32_t* chars, int width, int row, int col) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols)
        return;
    auto& line = (*m_active)[std::size_t(row)];
    auto& cells = line.cells;
    const char32_t first = plainGlyph(chars[0]);

    if (col == 0 && m_wrapRow >= 0 && m_wrapRow == row - 1 && (m_wrapFull || width == 2)) {
        // A wide glyph that did not fit in the last column left it empty.
        auto& above = (*m_active)[std::size_t(m_wrapRow)];
        above.wrapped = true;
        above.padded = !m_wrapFull && above.cells.back().ch == 0 && !above.cells.back().isWideTail();
    }

    // Overwriting half of a wide character blanks its other half.
    if (cells[std::size_t(col)].isWideTail() && col > 0)
        cells[std::size_t(col - 1)] = Cell{0, Pen{cells[std::size_t(col - 1)].pen.fg, cells[std::size_t(col - 1)].pen.bg, 0}};
    const int end = std::min(col + std::max(width, 1), m_cols);
    if (cells[std::size_t(end - 1)].isWide() && end < m_cols)
        cells[std::size_t(end)] = Cell{0, Pen{cells[std::size_t(end)].pen.fg, cells[std::size_t(end)].pen.bg, 0}};

    Cell cell{chars[1] ? internCluster(chars) : first, m_pen};
    if (width == 2 && col + 1 < m_cols) {
        cell.pen.attrs |= CellAttr::Wide;
        cells[std::size_t(col)] = cell;
        Cell tail{0, m_pen};
        tail.pen.attrs |= CellAttr::WideTail;
        cells[std::size_t(col + 1)] = tail;
    } else {
        cells[std::size_t(col)] = cell;
    }
    m_wrapRow = (end >= m_cols - 1) ? row : -1;
    m_wrapFull = end >= m_cols;
    markDirty(row, row);
}

void TerminalScreen::moveCursor(int row, int col) {
    // The cursor parks on the last column after a glyph there; any other
    // move (a carriage return, a line feed, an explicit position) means the
    // next glyph at the start of a row does not continue this one.
    if (m_wrapRow >= 0 && !(row == m_wrapRow && col == m_cols - 1))
        m_wrapRow = -1;
}

void TerminalScreen::scrollRect(int startRow, int endRow, int startCol, int endCol, int downward, int rightward) {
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
            if (startRow == 0 && m_active == &m_primary) {
                // The rows keep their cells; they are blanked below once
                // rotated to the bottom.
                for (int i = 0; i < n; ++i)
                    pushHistory(buf[std::size_t(i)]);
                m_scrolledOut += n;
            }
            rotateRows(buf, startRow, startRow + n, endRow);
            for (int r = endRow - n; r < endRow; ++r) {
                buf[std::size_t(r)].wrapped = false;
                buf[std::size_t(r)].size = 0;
                blank(buf[std::size_t(r)], 0, m_cols);
            }
            if (m_wrapRow >= startRow && m_wrapRow < endRow)
                m_wrapRow = m_wrapRow - n >= startRow ? m_wrapRow - n : -1;
        } else if (downward < 0) {
            rotateRows(buf, startRow, endRow - n, endRow);
            for (int r = startRow; r < startRow + n; ++r) {
                buf[std::size_t(r)].wrapped = false;
                buf[std::size_t(r)].size = 0;
                blank(buf[std::size_t(r)], 0, m_cols);
            }
            m_wrapRow = -1;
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
        if (dx >= 0)
            std::copy(s.begin() + startCol + dx, s.begin() + endCol, d.begin() + startCol);
        else
            std::copy_backward(s.begin() + startCol, s.begin() + endCol + dx, d.begin() + endCol);
    };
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
    markDirty(startRow, endRow - 1);
}

void TerminalScreen::erase(int startRow, int endRow, int startCol, int endCol) {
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
        blank(line, from, to);
        if (endCol == m_cols)
            line.wrapped = false;
        if (startCol == 0 && endCol == m_cols)
            line.size = 0;
    }
    if (m_wrapRow >= startRow && m_wrapRow < endRow)
        m_wrapRow = -1;
    markDirty(startRow, endRow - 1);
}

void TerminalScreen::setPenAttr(int attr, const void* value) {
    const auto* v = static_cast<const VTermValue*>(value);
    auto& a = m_pen.attrs;
    switch (VTermAttr(attr)) {
    case VTERM_ATTR_BOLD: setBit(a, CellAttr::Bold, v->boolean); break;
    case VTERM_ATTR_ITALIC: setBit(a, CellAttr::Italic, v->boolean); break;
    case VTERM_ATTR_BLINK: setBit(a, CellAttr::Blink, v->boolean); break;
    case VTERM_ATTR_REVERSE: setBit(a, CellAttr::Reverse, v->boolean); break;
    case VTERM_ATTR_STRIKE: setBit(a, CellAttr::Strike, v->boolean); break;
    case VTERM_ATTR_UNDERLINE:
        a = std::uint16_t((a & ~CellAttr::UnderlineMask) | ((std::clamp(v->number, 0, 3) << CellAttr::UnderlineShift) & CellAttr::UnderlineMask));
        break;
    case VTERM_ATTR_FOREGROUND: m_pen.fg = toCellColor(v->color, true); break;
    case VTERM_ATTR_BACKGROUND: m_pen.bg = toCellColor(v->color, false); break;
    default: break;
    }
}

bool TerminalScreen::setTermProp(int prop, const void* value) {
    const auto* v = static_cast<const VTermValue*>(value);
    switch (VTermProp(prop)) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = v->boolean;
        markDirty(cursorRow(), cursorRow());
        return true;
    case VTERM_PROP_CURSORBLINK: m_cursorBlink = v->boolean; return true;
    case VTERM_PROP_CURSORSHAPE:
        m_cursorShape = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
                        : v->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                       : CursorShape::Block;
        return true;
    case VTERM_PROP_ALTSCREEN: {
        Buffer* next = v->boolean ? &m_alt : &m_primary;
        if (next != m_active) {
            if (next == &m_alt) {
                VTermPos cursor;
                vterm_state_get_cursorpos(m_state, &cursor);
                m_primaryCursorRow = cursor.row;
                m_primaryCursorCol = cursor.col;
            }
            m_active = next;
            m_wrapRow = -1;
            markDirty(0, m_rows - 1);
        }
        return true;
    }
    case VTERM_PROP_TITLE:
        m_title = QString::fromUtf8(v->string ? v->string : "");
        if (onTitle)
            onTitle(m_title);
        return true;
    case VTERM_PROP_REVERSE:
        m_reverse = v->boolean;
        markDirty(0, m_rows - 1);
        return true;
    case VTERM_PROP_MOUSE:
        m_mouse = v->number == VTERM_PROP_MOUSE_CLICK ? MouseMode::Click
                  : v->number == VTERM_PROP_MOUSE_DRAG ? MouseMode::Drag
                  : v->number == VTERM_PROP_MOUSE_MOVE ? MouseMode::Move
                                                       : MouseMode::None;
        return true;
    default: return true;
    }
}

void TerminalScreen::bell() {
    if (onBell)
        onBell();
}

void TerminalScreen::setLineInfo(int row, int size) {
    if (row < 0 || row >= m_rows)
        return;
    (*m_active)[std::size_t(row)].size = std::uint8_t(size);
    markDirty(row, row);
}

void TerminalScreen::output(const char* bytes, std::size_t length) {
    if (onOutput)
        onOutput(bytes, length);
}

bool TerminalScreen::cursorWaitsAtMargin(int row, int col) const {
    return m_wrapRow >= 0 && m_wrapFull && row == m_wrapRow && col == m_cols - 1;
}

void TerminalScreen::resizeBuffers(int rows, int cols, int* deltaRow, int* deltaCol) {
    if (m_quietResize)
        return;
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state, &cursor);
    const bool altShown = m_active == &m_alt;
    // A cursor waiting at the margin stands on the last character; when the
    // grid widens libvterm moves it past that character (before the delta).
    const bool waiting = cursorWaitsAtMargin(cursor.row, cursor.col);
    const int settled = waiting && cols > m_cols ? 1 : 0;

    if (altShown) {
        // The primary buffer's cursor is libvterm's saved one, which it
        // restores as it was: its row stays where it is when it can.
        refitPrimary(rows, cols, m_primaryCursorRow, m_primaryCursorCol, m_primaryCursorRow);
        auto& alt = m_alt.lines();
        const RowSpan span = rowsToShow(alt.data(), m_rows, rows, cursor.row, -1);
        const int top = std::max(span.top, 0);
        alt.erase(alt.begin() + span.end, alt.end());
        alt.erase(alt.begin(), alt.begin() + top);
        alt.resize(std::size_t(rows));
        resizeBuffer(alt, cols);
        *deltaRow = -top;
    } else {
        int row = cursor.row;
        int col = cursor.col + settled;
        refitPrimary(rows, cols, row, col, -1);
        *deltaRow = row - cursor.row;
        *deltaCol = col - cursor.col - settled;
        // libvterm clears the alternate buffer when it comes.
        m_alt.lines().assign(std::size_t(rows), TerminalLine{});
        resizeBuffer(m_alt.lines(), cols);
    }

    m_wrapRow = waiting && cols == m_cols ? cursor.row + *deltaRow : -1;
    m_rows = rows;
    m_cols = cols;
    m_scrolledOut = 0;
    markDirty(0, m_rows - 1);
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
        if (top < 0) {
            const int back = std::min<int>(-top, int(m_history.size()));
            for (int i = back; i > 0; --i)
                next.push_back(std::move(m_history[m_history.size() - std::size_t(i)]));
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
        resizeBuffer(next, cols);
        primary = std::move(next);
        return;
    }

    TerminalReflow flow(m_cols, cols);
    flow.reserve(m_history.size() + m_primary.size());
    for (std::size_t i = 0; i < m_history.size(); ++i)
        flow.add(std::move(m_history[i]));
    m_history.clear();
    const int cursorAt = std::clamp(cursorRow, 0, m_rows - 1);
    for (int r = 0; r < m_rows; ++r)
        flow.add(std::move(m_primary[std::size_t(r)]), r == cursorAt ? std::clamp(cursorCol, 0, m_cols) : -1, r == 0);
    flow.finish();

    auto& out = flow.rows();
    const int screenTop = flow.screenTopRow();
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

// ---- input ------------------------------------------------------------------

void TerminalScreen::sendKey(VTermKey key, VTermModifier mods) { vterm_keyboard_key(m_vt, key, mods); }
void TerminalScreen::sendChar(char32_t c, VTermModifier mods) { vterm_keyboard_unichar(m_vt, std::uint32_t(c), mods); }
void TerminalScreen::startPaste() { vterm_keyboard_start_paste(m_vt); }
void TerminalScreen::endPaste() { vterm_keyboard_end_paste(m_vt); }
void TerminalScreen::mouseMove(int row, int col, VTermModifier mods) { vterm_mouse_move(m_vt, row, col, mods); }
void TerminalScreen::mouseButton(int button, bool pressed, VTermModifier mods) {
    vterm_mouse_button(m_vt, button, pressed, mods);
}
void TerminalScreen::focusIn() { vterm_state_focus_in(m_state); }
void TerminalScreen::focusOut() { vterm_state_focus_out(m_state); }

// ---- scrollback and text ----------------------------------------------------

void TerminalScreen::pushHistory(const TerminalLine& line) {
    if (m_history.append(line, std::size_t(line.usedLength())))
        ++m_historyBase;
}

char32_t TerminalScreen::internCluster(const std::uint32_t* chars) {
    std::u32string key;
    for (int i = 0; chars[i] && i < 16; ++i)
        key.push_back(char32_t(chars[i]));
    if (auto it = m_clusterIndex.find(key); it != m_clusterIndex.end())
        return Cell::ClusterBit | it->second;
    if (m_clusters.size() >= kMaxClusters)
        return char32_t(chars[0]);
    const auto index = std::uint32_t(m_clusters.size());
    m_clusters.push_back(key);
    m_clusterIndex.emplace(std::move(key), index);
    return Cell::ClusterBit | index;
}

void TerminalScreen::appendCellText(std::u32string& out, const Cell& cell) const {
    if (cell.isWideTail())
        return;
    if (cell.ch == 0)
        out.push_back(U' ');
    else if (cell.isCluster())
        out += m_clusters[cell.ch & ~Cell::ClusterBit];
    else
        out.push_back(cell.ch);
}

QString TerminalScreen::cellText(const Cell& cell) const {
    if (cell.ch == 0 || cell.isWideTail())
        return {};
    std::u32string s;
    appendCellText(s, cell);
    return QString::fromStdU32String(s);
}

QString TerminalScreen::lineText(const TerminalLine& line, int from, int to) const {
    const int size = int(line.cells.size());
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
    const int width = m_cols - (line.padded ? 1 : 0);
    const int stored = std::min(int(line.cells.size()), width);
    std::u32string s;
    for (int c = std::max(from, 0); c < stored; ++c)
        appendCellText(s, line.cells[std::size_t(c)]);
    // The scrollback keeps no trailing blanks; within a line they count.
    const int shown = stored + (stored > 0 && line.cells[std::size_t(stored - 1)].isWide() ? 1 : 0);
    s.append(std::size_t(std::max(width - std::max(shown, from), 0)), U' ');
    return QString::fromStdU32String(s);
}

QByteArray TerminalScreen::normalBufferText() const {
    QString text;
    QString pending;
    std::vector<QString> lines;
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
    if (endLine < startLine || (endLine == startLine && endCol < startCol)) {
        std::swap(startLine, endLine);
        std::swap(startCol, endCol);
    }
    const std::int64_t first = m_historyBase;
    const std::int64_t last = m_historyBase + historySize() + m_rows - 1;
    QString out;
    for (std::int64_t abs = std::max(startLine, first); abs <= std::min(endLine, last); ++abs) {
        const auto& line = lineAt(int(abs - m_historyBase));
        const int from = abs == startLine ? startCol : 0;
        const int to = abs == endLine ? endCol : -1;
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
