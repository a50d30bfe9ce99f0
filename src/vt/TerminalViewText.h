#pragma once

#include <QString>

#include <vector>

namespace kestro {

class TerminalScreen;

// The text of the rows a view shows, as assistive technology reads it: one
// line a row, trailing blanks left out (on the cursor's row, only those
// after the cursor), rows separated by line feeds; text concealed on the
// screen (a password prompt's) reads as blanks. Offsets into the text map
// to the cells they stand for and back.
//
//   const TerminalViewText shown(screen, viewport.lineIndex(screen, 0), cursorViewRow);
//   speak(shown.text());
//   const auto [row, col] = shown.cellAt(shown.caret());
class TerminalViewText {
public:
    struct CellPosition {
        int row = 0;
        int col = 0;
    };

    TerminalViewText() = default;
    // The screen's lines from index `firstLine` (see TerminalScreen::lineAt),
    // as many as it has rows; `cursorRow` is the row of the view the cursor
    // is on, -1 when the view does not show it.
    TerminalViewText(const TerminalScreen& screen, int firstLine, int cursorRow);

    const QString& text() const { return m_text; }
    // The offset of the cursor, -1 when the view does not show it.
    int caret() const { return m_caret; }
    int rows() const { return int(m_rowStarts.size()); }
    // The offset row `row` begins at.
    int rowStart(int row) const { return m_rowStarts[std::size_t(row)]; }

    // The cell the character at `offset` stands in (the end of the text is
    // the cell after the last character).
    CellPosition cellAt(int offset) const;
    // The offset of the character in cell (row, col), or of the line's end
    // for a column past it.
    int offsetAt(int row, int col) const;

private:
    QString m_text;
    int m_caret = -1;
    std::vector<int> m_rowStarts;
    // The column of each offset of the text (a line feed takes the column
    // after its row's text).
    std::vector<int> m_columns;
};

} // namespace kestro
