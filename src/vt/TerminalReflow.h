#pragma once

#include "vt/TerminalCell.h"

#include <cstddef>
#include <vector>

namespace kestro {

// Re-cuts rows of terminal text at a new width. Rows are fed oldest first;
// rows joined through their `wrapped` marks form one logical line, which is
// cut again at the new width once its last row has come in:
// - a wide character never splits: it moves to the next row, the column it
//   leaves empty is marked `padded` and is no part of the text;
// - cell attributes and clusters travel with their cells;
// - blank cells at the end of a logical line make no rows of their own;
//   those showing a colour are kept as far as they fit in the rows the
//   text (and the cursor) takes;
// - the cursor stays on the same cell of its logical line, also where it
//   stands past the end of the text.
// Rows of double width or height are not re-cut; they are cut or padded.
//
// Rows come out with at most the new width of cells: short rows are not
// padded (pad them to show them on the screen).
class TerminalReflow {
public:
    TerminalReflow(int oldCols, int newCols);

    void reserve(std::size_t rows) { m_out.reserve(rows); }
    // The next row. `cursorCol` >= 0 puts the cursor on this row, at that
    // column (the old width for a cursor past the last column); `screenTop`
    // marks the first row of the screen.
    void add(TerminalLine&& row, int cursorCol = -1, bool screenTop = false);
    // Cuts the last logical line; call once after the last row.
    void finish();

    std::vector<TerminalLine>& rows() { return m_out; }
    // Where the cursor and the first cell of the screen ended up (-1 when
    // none was given).
    int cursorRow() const { return m_cursorRow; }
    int cursorCol() const { return m_cursorCol; }
    int screenTopRow() const { return m_screenTopRow; }

private:
    void addCells(const TerminalLine& row);
    void cut();
    void cut(const Cell* cells, int n);
    void startRow(int cells);

    int m_oldCols;
    int m_newCols;
    std::vector<TerminalLine> m_out;

    // The logical line being gathered.
    bool m_open = false;
    std::vector<Cell> m_cells;
    int m_cursor = -1;    // offset of the cursor in m_cells
    int m_screenTop = -1; // offset of the screen's first cell in m_cells

    int m_cursorRow = -1;
    int m_cursorCol = 0;
    int m_screenTopRow = -1;
};

} // namespace kestro
