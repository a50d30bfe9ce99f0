#pragma once

#include "vt/TerminalCell.h"
#include "vt/TerminalControlScanner.h"
#include "vt/TerminalHistory.h"
#include "vt/TerminalRows.h"

#include <QByteArray>
#include <QString>

#include <vterm_keycodes.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct VTerm;
struct VTermState;

namespace kestro {

// The terminal model: a character grid driven by libvterm's state layer.
// libvterm parses the byte stream and keeps the cursor, modes and pen; this
// class keeps what is on the screen: the primary buffer with its scrollback
// and the alternate buffer of full-screen programs, each row as cells.
//
// It knows nothing of widgets or processes: bytes come in through write(),
// replies and encoded keys go out through onOutput, and a view reads the
// rows through lineAt() after asking which rows changed (takeDamage()).
//
// Lines are addressed two ways:
// - an index from 0 to historySize() + rows() - 1: the scrollback lines,
//   oldest first, then the rows of the buffer on show;
// - an absolute line number, historyBase() + index, which stays with its
//   line as the screen scrolls (lines dropped from the front of a full
//   scrollback raise historyBase()). Selections are kept in those.
class TerminalScreen {
public:
    enum class CursorShape { Block, Underline, Bar };
    enum class MouseMode { None, Click, Drag, Move };

    struct Damage {
        int firstRow = -1; // rows of the buffer on show; -1 when none changed
        int lastRow = -1;
        int scrolledOut = 0; // lines that went into the scrollback meanwhile
        bool any() const { return firstRow >= 0; }
    };

    TerminalScreen(int rows, int cols, int scrollbackLimit = 10000);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Parses bytes as if a process had written them to the terminal.
    void write(const char* bytes, std::size_t length);
    void write(const QByteArray& bytes) { write(bytes.constData(), std::size_t(bytes.size())); }

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Sets the grid size. A new column count re-flows the primary buffer
    // with its scrollback: lines that wrapped are cut again at the new
    // width and the cursor stays on its character. The rows shown are then
    // the last rows of the text that keep the cursor's row on the screen:
    // shrinking pushes rows above it into the scrollback (empty rows below
    // it go first), growing brings scrollback rows back. The alternate
    // buffer is only cut or padded: full-screen programs redraw.
    void resize(int rows, int cols);

    // Lines of the scrollback (primary buffer only).
    int historySize() const { return int(m_history.size()); }
    std::int64_t historyBase() const { return m_historyBase; }
    int scrollbackLimit() const { return int(m_history.limit()); }
    // index 0 … historySize() + rows() - 1; see the class comment.
    const TerminalLine& lineAt(int index) const;
    // A row of the buffer on show.
    const TerminalLine& row(int r) const { return (*m_active)[std::size_t(r)]; }

    // The text of a cell (empty for an empty cell or the tail of a wide one).
    QString cellText(const Cell& cell) const;
    // The text of cells [from, to) of a line, trailing blanks removed.
    QString lineText(const TerminalLine& line, int from = 0, int to = -1) const;
    // The primary buffer with its scrollback as UTF-8, one line per row
    // (rows that wrapped joined with the next), lines separated by line
    // feeds, trailing blanks and trailing empty lines left out. It is the
    // primary buffer also while a program shows the alternate screen.
    QByteArray normalBufferText() const;
    // The text between two points given as (absolute line, column), the end
    // column excluded; rows that wrapped are joined, others end in a line feed.
    QString textBetween(std::int64_t startLine, int startCol, std::int64_t endLine, int endCol) const;

    int cursorRow() const;
    int cursorCol() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinks() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool altScreen() const { return m_active == &m_alt; }
    bool reverseVideo() const { return m_reverse; }
    MouseMode mouseMode() const { return m_mouse; }
    const QString& title() const { return m_title; }
    // The 0xRRGGBB of a palette entry (the 16 standard colours, the colour
    // cube and the grey ramp).
    static std::uint32_t paletteColor(int index);

    // Rows changed since the last call.
    Damage takeDamage();

    // Input as the terminal encodes it for the process (through onOutput):
    // keys in the current cursor-key and keypad modes, bracketed paste when
    // the program asked for it, mouse reports when it enabled them, focus
    // reports.
    void sendKey(VTermKey key, VTermModifier mods);
    void sendChar(char32_t c, VTermModifier mods);
    void startPaste();
    void endPaste();
    void mouseMove(int row, int col, VTermModifier mods);
    void mouseButton(int button, bool pressed, VTermModifier mods);
    void focusIn();
    void focusOut();

    // Called from inside write() and the input calls above.
    std::function<void(const char* bytes, std::size_t length)> onOutput;
    std::function<void(const QString& title)> onTitle;
    std::function<void()> onBell;

    // Called by libvterm's state layer; public for the C callbacks only.
    void putGlyph(const std::uint32_t* chars, int width, int row, int col);
    // A one-cell glyph without combining marks, when nothing around it
    // needs looking after; false when putGlyph() has to do it.
    inline bool putPlainGlyph(std::uint32_t ch, int row, int col);
    void moveCursor(int row, int col);
    void scrollRect(int startRow, int endRow, int startCol, int endCol, int downward, int rightward);
    void erase(int startRow, int endRow, int startCol, int endCol);
    void setPenAttr(int attr, const void* value);
    bool setTermProp(int prop, const void* value);
    void bell();
    void resizeBuffers(int rows, int cols, int* deltaRow, int* deltaCol);
    void setLineInfo(int row, int size);
    void output(const char* bytes, std::size_t length);

private:
    using Buffer = TerminalRows;

    // DEC special graphics shows 0x5F as a blank; libvterm's table starts
    // at 0x60.
    char32_t plainGlyph(std::uint32_t ch) const { return ch == U'_' && m_decGraphics ? U' ' : char32_t(ch); }

    void markDirty(int first, int last);
    void blank(TerminalLine& line, int from, int to) const;
    void pushHistory(const TerminalLine& line);
    char32_t internCluster(const std::uint32_t* chars);
    void appendCellText(std::u32string& out, const Cell& cell) const;
    QString wrappedRowText(const TerminalLine& line, int from = 0) const;
    static void resizeBuffer(std::vector<TerminalLine>& buffer, int cols);
    bool cursorWaitsAtMargin(int row, int col) const;
    void refitPrimary(int rows, int cols, int& cursorRow, int& cursorCol, int anchorRow);

    VTerm* m_vt = nullptr;
    VTermState* m_state = nullptr;
    int m_rows;
    int m_cols;

    Buffer m_primary;
    Buffer m_alt;
    Buffer* m_active = &m_primary;
    TerminalHistory m_history;
    std::int64_t m_historyBase = 0;

    TerminalControlScanner m_controls;
    // Characters now come from DEC special graphics.
    bool m_decGraphics = false;
    Pen m_pen;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_reverse = false;
    MouseMode m_mouse = MouseMode::None;
    QString m_title;

    // The row whose last column (m_wrapFull) or the column before it was
    // just written: the next glyph at the start of the following row means
    // the text wrapped (after the column before the last, only a wide glyph
    // that did not fit wraps).
    int m_wrapRow = -1;
    bool m_wrapFull = false;
    // Where the primary buffer's cursor was when the alternate screen came.
    int m_primaryCursorRow = 0;
    int m_primaryCursorCol = 0;
    // Set while resize() moves libvterm's cursor off the margin.
    bool m_quietResize = false;

    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    int m_scrolledOut = 0;

    std::vector<std::u32string> m_clusters;
    std::unordered_map<std::u32string, std::uint32_t> m_clusterIndex;
};

} // namespace kestro
