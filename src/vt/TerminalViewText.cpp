/*
 * Flattens the rows a view shows into one string and builds the tables that lead from its offsets
 * to cells and back. The constructor does it in a single pass, adding to m_text and m_columns in
 * step, so both have the same length, and noting in m_rowStarts where each row begins. cellAt and
 * offsetAt only search these tables; the object is a snapshot and does not follow the screen.
 */
#include "vt/TerminalViewText.h"

#include "vt/TerminalScreen.h"

#include <algorithm>

namespace kestro {

TerminalViewText::TerminalViewText(const TerminalScreen& screen, int firstLine, int cursorRow) {
    const int cols = screen.cols();
    m_rowStarts.reserve(std::size_t(screen.rows()));
    for (int row = 0; row < screen.rows(); ++row) {
        m_rowStarts.push_back(int(m_text.size()));
        const TerminalLine& line = screen.lineAt(firstLine + row);
        const int stored = std::min(int(line.cells.size()), cols);
        // Up to the last cell with something in it, or the cursor.
        auto blank = [](const Cell& cell) {
            return !cell.isWideTail() && (cell.ch == 0 || cell.ch == U' ' || (cell.pen.attrs & CellAttr::Conceal));
        };
        int end = stored;
        while (end > 0 && blank(line.cells[std::size_t(end - 1)]))
            --end;
        const bool cursorHere = row == cursorRow;
        // With "$ " in the row and the cursor in column 2, end goes from 1 back to 2, so the space
        // before the cursor stays.
        if (cursorHere)
            end = std::max(end, std::min(screen.cursorCol(), cols));
        for (int col = 0; col < end; ++col) {
            if (cursorHere && col == screen.cursorCol())
                m_caret = int(m_text.size());
            const Cell* cell = col < stored ? &line.cells[std::size_t(col)] : nullptr;
            if (cell && cell->isWideTail())
                continue;
            QString shown = cell && !(cell->pen.attrs & CellAttr::Conceal) ? screen.cellText(*cell) : QString();
            if (shown.isEmpty())
                shown = QStringLiteral(" ");
            m_text += shown;
            // One entry for each UTF-16 unit. A wide character in column 4 is followed by an entry
            // of 6, as its tail adds none.
            m_columns.insert(m_columns.end(), std::size_t(shown.size()), col);
        }
        if (cursorHere && m_caret < 0)
            m_caret = int(m_text.size());
        if (row + 1 < screen.rows()) {
            m_text += u'\n';
            m_columns.push_back(end);
        }
    }
}

TerminalViewText::CellPosition TerminalViewText::cellAt(int offset) const {
    if (m_rowStarts.empty())
        return {};
    offset = std::clamp(offset, 0, int(m_text.size()));
    const auto next = std::upper_bound(m_rowStarts.begin(), m_rowStarts.end(), offset);
    const int row = int(next - m_rowStarts.begin()) - 1;
    if (offset < int(m_columns.size()))
        return {row, m_columns[std::size_t(offset)]};
    // The end of the text: after the last row's last character.
    return {row, offset > m_rowStarts[std::size_t(row)] ? m_columns.back() + 1 : 0};
}

int TerminalViewText::offsetAt(int row, int col) const {
    if (m_rowStarts.empty())
        return 0;
    row = std::clamp(row, 0, rows() - 1);
    const int start = m_rowStarts[std::size_t(row)];
    const int end = row + 1 < rows() ? m_rowStarts[std::size_t(row + 1)] - 1 : int(m_text.size());
    for (int offset = start; offset < end; ++offset) {
        const int at = m_columns[std::size_t(offset)];
        if (at == col)
            return offset;
        // No entry has the column asked for, as with 5 between entries 4 and 6. The step back
        // lands on the last unit of the character in 4, and the loop goes on to its first.
        if (at > col) {
            // The right half of a wide character: the character.
            int first = offset - 1;
            while (first > start && m_columns[std::size_t(first - 1)] == m_columns[std::size_t(first)])
                --first;
            return std::max(first, start);
        }
    }
    return end;
}

} // namespace kestro
