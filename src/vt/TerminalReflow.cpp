#include "vt/TerminalReflow.h"

#include <algorithm>

namespace kestro {

namespace {

// The columns a row's text and colours take (a row of the scrollback may
// have lost the right half of a wide character at its end).
int columnsTaken(const TerminalLine& row) {
    const int used = row.usedLength();
    return used + (used > 0 && row.cells[std::size_t(used - 1)].isWide() ? 1 : 0);
}

} // namespace

TerminalReflow::TerminalReflow(int oldCols, int newCols) : m_oldCols(std::max(oldCols, 1)), m_newCols(std::max(newCols, 1)) {}

void TerminalReflow::add(TerminalLine&& row, int cursorCol, bool screenTop) {
    if (row.size != 0) {
        // Double-size rows keep their cells; what no longer fits is cut.
        if (m_open)
            cut();
        const auto here = int(m_out.size());
        if (screenTop)
            m_screenTopRow = here;
        if (cursorCol >= 0) {
            m_cursorRow = here;
            m_cursorCol = std::min(cursorCol, m_newCols - 1);
        }
        if (int(row.cells.size()) > m_newCols) {
            row.cells.resize(std::size_t(m_newCols));
            if (row.cells.back().isWide())
                row.cells.back() = Cell{};
        }
        row.wrapped = row.padded = false;
        m_out.push_back(std::move(row));
        return;
    }
    if (!m_open && !row.wrapped && cursorCol < m_newCols && columnsTaken(row) <= m_newCols) {
        // A line of one row that fits as it is: the common case.
        const auto here = int(m_out.size());
        if (screenTop)
            m_screenTopRow = here;
        if (cursorCol >= 0) {
            m_cursorRow = here;
            m_cursorCol = cursorCol;
        }
        if (int(row.cells.size()) > m_newCols)
            row.cells.resize(std::size_t(m_newCols));
        row.padded = false;
        m_out.push_back(std::move(row));
        return;
    }
    if (!m_open) {
        m_cursor = m_screenTop = -1;
        m_cells.clear();
    }
    const auto base = int(m_cells.size());
    if (screenTop)
        m_screenTop = base;
    if (cursorCol >= 0)
        m_cursor = base + cursorCol;
    if (!m_open && !row.wrapped) {
        // A line of one row is cut from where it lies.
        cut(row.cells.data(), int(row.cells.size()));
        return;
    }
    m_open = true;
    addCells(row);
    if (!row.wrapped)
        cut();
}

void TerminalReflow::finish() {
    if (m_open)
        cut();
}

void TerminalReflow::cut() {
    m_open = false;
    cut(m_cells.data(), int(m_cells.size()));
}

void TerminalReflow::addCells(const TerminalLine& row) {
    // A row that wrapped stands for the whole old width (the scrollback
    // keeps rows without their trailing blanks) short of a padding column.
    const int stored = int(row.cells.size());
    const int width = row.wrapped ? m_oldCols - (row.padded ? 1 : 0) : stored;
    const int n = std::min(stored, width);
    const std::size_t start = m_cells.size();
    m_cells.insert(m_cells.end(), row.cells.begin(), row.cells.begin() + n);
    if (n > 0 && m_cells.back().isWide() && (n == stored || !row.cells[std::size_t(n)].isWideTail()))
        m_cells.push_back(m_cells.back().wideTail());
    if (row.wrapped)
        m_cells.resize(std::max(m_cells.size(), start + std::size_t(width)));
}

void TerminalReflow::startRow(int cells) {
    // Rows are kept as long as they need to be: the scrollback holds many.
    m_out.emplace_back();
    m_out.back().cells.reserve(std::size_t(std::clamp(cells, 0, m_newCols)));
}

void TerminalReflow::cut(const Cell* cells, int n) {
    int textLength = n;
    while (textLength > 0 && cells[textLength - 1].ch == 0 && !cells[textLength - 1].isWideTail())
        --textLength;
    int usedLength = n;
    while (usedLength > textLength && cells[usedLength - 1].isBlank())
        --usedLength;

    int i = 0;
    startRow(usedLength);
    int col = 0;
    auto nextRow = [&] {
        m_out.back().wrapped = true;
        startRow(usedLength - i);
        col = 0;
    };
    // Marks where the cursor and the screen's first cell land, for cells
    // [from, to) placed from column `at` of the last row.
    auto place = [&](int from, int to, int at) {
        const int row = int(m_out.size()) - 1;
        if (m_cursor >= from && m_cursor < to) {
            m_cursorRow = row;
            m_cursorCol = at + std::min(m_cursor - from, m_newCols - 1 - at);
        }
        if (m_screenTop >= from && m_screenTop < to)
            m_screenTopRow = row;
    };
    while (i < textLength) {
        if (col == m_newCols)
            nextRow();
        int end = std::min(textLength, i + m_newCols - col);
        // A wide character whose right half would not fit on this row.
        if (end - i == m_newCols - col && cells[end - 1].isWide()) {
            if (end - 1 > i) {
                --end;
            } else if (col > 0) {
                m_out.back().cells.push_back(Cell{});
                m_out.back().padded = true;
                nextRow();
                continue;
            } else {
                // No room for two columns: the character keeps one.
                const int next = i + 1 < textLength && cells[i + 1].isWideTail() ? i + 2 : i + 1;
                place(i, next, col);
                Cell cell = cells[i];
                cell.pen.attrs = std::uint16_t(cell.pen.attrs & ~CellAttr::Wide);
                m_out.back().cells.push_back(cell);
                ++col;
                i = next;
                continue;
            }
        }
        place(i, end, col);
        m_out.back().cells.insert(m_out.back().cells.end(), cells + i, cells + end);
        col += end - i;
        i = end;
    }

    // Past the text, places run on row by row.
    const int textRow = int(m_out.size()) - 1;
    int lastRow = textRow;
    auto after = [&](int offset, int& row, int& column) {
        const int c = col + offset - textLength;
        row = textRow + c / m_newCols;
        column = c % m_newCols;
        lastRow = std::max(lastRow, row);
    };
    if (m_cursor >= textLength)
        after(m_cursor, m_cursorRow, m_cursorCol);
    if (m_screenTop >= textLength) {
        int unused = 0;
        after(m_screenTop, m_screenTopRow, unused);
    }
    // Blank cells that show a colour fill the rows the line takes.
    for (i = textLength; i < usedLength; ++i) {
        if (col == m_newCols) {
            if (int(m_out.size()) - 1 == lastRow)
                break;
            nextRow();
        }
        m_out.back().cells.push_back(cells[i]);
        ++col;
    }
    while (int(m_out.size()) - 1 < lastRow)
        nextRow();
    m_out.back().wrapped = false;
}

} // namespace kestro
