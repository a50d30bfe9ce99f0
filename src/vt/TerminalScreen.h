#pragma once

#include "vt/TerminalCell.h"
#include "vt/TerminalHistory.h"
#include "vt/TerminalKeys.h"
#include "vt/TerminalParser.h"
#include "vt/TerminalRows.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestro {

// The terminal model: a character grid that follows what programs write,
// as xterm does. TerminalParser splits the byte stream into text and
// controls; this class acts on them: it keeps the cursor, the modes, the
// margins, the character sets and the pen, and what is on the screen: the
// primary buffer with its scrollback and the alternate buffer of
// full-screen programs, each row as cells.
//
// It knows nothing of widgets or processes: bytes come in through write(),
// answers to the program's queries go out through onOutput, what the user
// typed, pasted or clicked (encoded) through onInput, and a view reads the
// rows through lineAt() after asking which rows changed (takeDamage()).
//
// Lines are addressed two ways:
// - an index from 0 to historySize() + rows() - 1: the scrollback lines,
//   oldest first, then the rows of the buffer on show;
// - an absolute line number, historyBase() + index, which stays with its
//   line as the screen scrolls (lines dropped from the front of a full
//   scrollback raise historyBase()). Selections are kept in those.
class TerminalScreen : private TerminalParser::Handler {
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
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Parses bytes as if a process had written them to the terminal.
    void write(const char* bytes, std::size_t length);
    void write(const QByteArray& bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    // Undoes what a program that ended left set for itself: the alternate
    // screen is left (its cursor restored as on leaving it), a soft reset
    // shows the cursor again, and the input modes (mouse and focus reports,
    // bracketed paste, keyboard flags, application keys) go back to plain
    // keys. The text stays. A half-read sequence is dropped.
    void leaveProgramModes();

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
    // index 0 … historySize() + rows() - 1; see the class comment. Any
    // other index (a view scrolled back further than the scrollback now
    // reaches) gives an empty line.
    const TerminalLine& lineAt(int index) const;
    // A row of the buffer on show.
    const TerminalLine& row(int r) const { return (*m_active)[std::size_t(r)]; }

    // The text of a cell (empty for an empty cell or the tail of a wide one).
    QString cellText(const Cell& cell) const;
    // Changes when the clusters (a character with its marks) that cells
    // refer to are numbered anew: a cell's `ch` read before then may now
    // stand for another cluster.
    std::uint32_t clusterGeneration() const { return m_clusterGeneration; }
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
    // The program wants pasted text between markers (mode 2004).
    bool bracketedPaste() const { return m_bracketedPaste; }
    const QString& title() const { return m_title; }
    // The target of hyperlink `link` (Pen::link) as the program wrote it;
    // empty for 0 or an unknown one. A screen keeps at most kMaxLinks
    // targets for its life; text written after that is not linked.
    QString linkTarget(std::uint16_t link) const;
    static constexpr int kMaxLinks = 4096;
    static constexpr int kMaxLinkLength = 4096;
    // The 0xRRGGBB of a palette entry (the 16 standard colours, the colour
    // cube and the grey ramp).
    static std::uint32_t paletteColor(int index);

    // Rows changed since the last call.
    Damage takeDamage();

    // Input as the terminal encodes it for the process (through onInput):
    // keys in the current cursor-key and keypad modes, bracketed paste when
    // the program asked for it, mouse reports when it enabled them, focus
    // reports.
    // `mods` are TerminalKeys::Modifier bits. Mouse buttons: 1 left,
    // 2 middle, 3 right, 4 and 5 the wheel up and down, 6 and 7 sideways.
    void sendKey(TerminalKeys::Key key, int mods);
    void sendChar(char32_t c, int mods);
    void startPaste();
    void endPaste();
    void mouseMove(int row, int col, int mods);
    void mouseButton(int button, bool pressed, int mods);
    void focusIn();
    void focusOut();

    // The default colours (0xRRGGBB) that programs asking for them (OSC 10
    // and 11 with "?") are told: the view's.
    void setDefaultColors(std::uint32_t foreground, std::uint32_t background) {
        m_defaultColors[0] = foreground;
        m_defaultColors[1] = background;
    }

    // The modes that change how keys are sent.
    const TerminalKeys::Modes& keyModes() const { return m_keyModes; }

    // Answers to the program's own queries, from inside write().
    std::function<void(const char* bytes, std::size_t length)> onOutput;
    // The input calls' bytes.
    std::function<void(const char* bytes, std::size_t length)> onInput;
    std::function<void(const QString& title)> onTitle;
    std::function<void()> onBell;
    // A program put `text` on the clipboard (OSC 52 with "c", "p", "s" or no
    // selector), and with "p" or "s" on the primary selection as well
    // (`selection`). Only writes: a program asking for the clipboard ("?")
    // is never told it. Text that is not base64, or decodes to more than
    // TerminalParser::kMaxClipboardBytes, is dropped.
    std::function<void(const QString& text, bool selection)> onClipboard;

private:
    using Buffer = TerminalRows;
    enum class MouseEncoding : std::uint8_t { X10, Utf8, Sgr, Urxvt };
    // What DECSC saves and DECRC restores.
    struct SavedCursor {
        int row = 0;
        int col = 0;
        bool wrapNext = false;
        bool origin = false;
        Pen pen;
        char charsets[4] = {'B', 'B', 'B', 'B'};
        int shift = 0;
    };

    // TerminalParser::Handler
    void printAscii(const char* text, std::size_t length) override;
    void print(char32_t ch) override;
    void execute(char32_t control) override;
    void escape(const TerminalSequence& seq) override;
    void csi(const TerminalSequence& seq) override;
    void osc(std::string_view text) override;
    void dcs(const TerminalSequence& seq, std::string_view data) override;

    void putChar(char32_t ch, int width);
    void combine(char32_t mark);
    void wrapLine(bool padded = false);
    void writeCell(TerminalLine& line, int col, const Cell& cell);
    void selectGraphicRendition(const TerminalSequence& seq);
    void setMode(const TerminalSequence& seq, bool on);
    int modeState(int mode, bool dec) const;
    void setAltScreen(bool on);
    void deviceStatus(const TerminalSequence& seq);
    void saveCursor();
    void restoreCursor();
    void softReset();
    // softReset() with the input modes and the parser's state of a full reset.
    void resetModes();
    void fullReset();
    void columnMode();
    void reply(const QByteArray& bytes);
    void eraseInDisplayOrLine(bool display, int how, bool selective);
    void answerColors(int first, std::string_view queries);
    void writeClipboard(std::string_view selectorAndData);
    // The pen of SGR 0: no rendition, no colour; protection and the
    // hyperlink kept.
    void resetPen() { m_pen = Pen{{}, {}, std::uint16_t(m_pen.attrs & CellAttr::Protected), m_pen.link}; }
    void input(const QByteArray& bytes);
    void keyboardProtocol(const TerminalSequence& seq);
    void followKeyboardFlags();
    void mouseReport(int code, bool pressed, int row, int col, int mods);

    // Cursor motion.
    void moveTo(int row, int col);
    void index();
    void reverseIndex();
    void lineFeed();
    void carriageReturn();
    void tabForward(int n);
    void tabBackward(int n);
    int leftEdge() const { return m_leftRightMode && m_cursorCol >= m_left ? m_left : 0; }
    // The last column a row reaches: half the width on a double-width or
    // double-height row, whose cells are drawn twice as wide.
    int lastColumn(int row) const { return lastColumn((*m_active)[std::size_t(row)]); }
    int lastColumn(const TerminalLine& line) const { return line.size ? std::max(m_cols / 2, 1) - 1 : m_cols - 1; }
    // Brings a cursor that came into a double-width row's hidden half (by a
    // vertical move) back to the row's last column, before a character lands.
    void keepCursorOnRow() { m_cursorCol = std::min(m_cursorCol, lastColumn(m_cursorRow)); }
    int rightEdge() const { return rightEdge(lastColumn(m_cursorRow)); }
    // The same, given the cursor row's last column.
    int rightEdge(int last) const { return m_leftRightMode && m_cursorCol <= m_right ? std::min(m_right, last) : last; }
    bool insideMargins() const {
        return m_cursorRow >= m_top && m_cursorRow <= m_bottom && m_cursorCol >= m_left && m_cursorCol <= m_right;
    }
    void resetMargins();
    void resetTabs(int from);

    // Screen changes; rows and columns end exclusive.
    void scrollRect(int startRow, int endRow, int startCol, int endCol, int downward, int rightward, bool keep = false);
    // `selective`: cells protected by DECSCA stay.
    void erase(int startRow, int endRow, int startCol, int endCol, bool selective = false);
    void scrollUp(int n, bool keep);
    void scrollDown(int n);

    char32_t mapCharset(char32_t ch);
    void markDirty(int first, int last) {
        if (m_dirtyFirst < 0 || first < m_dirtyFirst)
            m_dirtyFirst = first;
        if (last > m_dirtyLast)
            m_dirtyLast = last;
    }
    void blank(TerminalLine& line, int from, int to) const;
    void pushHistory(const TerminalLine& line);
    char32_t internCluster(const std::u32string& chars);
    void dropUnusedClusters();
    void appendCellText(std::u32string& out, const Cell& cell) const;
    QString wrappedRowText(const TerminalLine& line, int from = 0) const;
    static void resizeBuffer(std::vector<TerminalLine>& buffer, int cols);
    void refitPrimary(int rows, int cols, int& cursorRow, int& cursorCol, int anchorRow);

    TerminalParser m_parser;
    int m_rows;
    int m_cols;

    Buffer m_primary;
    Buffer m_alt;
    Buffer* m_active = &m_primary;
    TerminalHistory m_history;
    std::int64_t m_historyBase = 0;

    // The cursor. After a character in the last column it stays there and
    // `m_wrapNext` says the next character goes to the next row.
    int m_cursorRow = 0;
    int m_cursorCol = 0;
    bool m_wrapNext = false;
    // Margins, inclusive.
    int m_top = 0;
    int m_bottom = 0;
    int m_left = 0;
    int m_right = 0;
    std::vector<bool> m_tabs;

    Pen m_pen;
    char m_charsets[4] = {'B', 'B', 'B', 'B'};
    int m_shift = 0;         // the set in GL: 0–3
    int m_singleShift = -1;  // SS2 or SS3 for the next character
    // The character just written, for REP: 0 once anything else came
    // (a control, a sequence, a repeat), as xterm repeats only a
    // character right before the REP.
    char32_t m_lastChar = 0;
    int m_lastWidth = 1;

    bool m_autowrap = true;
    bool m_origin = false;
    bool m_insert = false;
    bool m_leftRightMode = false;
    bool m_bracketedPaste = false;
    bool m_focusReports = false;
    TerminalKeys::Modes m_keyModes;
    // The kitty keyboard protocol's stack of flags, one for each buffer
    // (only the flags this terminal honours are kept).
    std::vector<int> m_keyboardFlags[2];
    MouseEncoding m_mouseEncoding = MouseEncoding::X10;
    int m_mouseButtons = 0; // bit per button 1–3 held
    int m_mouseRow = -1;
    int m_mouseCol = -1;

    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_reverse = false;
    MouseMode m_mouse = MouseMode::None;
    QString m_title;
    // Hyperlink targets: link n is m_links[n - 1].
    std::vector<QString> m_links;
    QHash<QString, std::uint16_t> m_linkIds;
    std::uint32_t m_defaultColors[2] = {0xFFFFFF, 0x000000};

    // DECSC's save, one for each buffer.
    SavedCursor m_saved[2];
    // Where the primary buffer's cursor was when the alternate screen came.
    int m_primaryCursorRow = 0;
    int m_primaryCursorCol = 0;

    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    int m_scrolledOut = 0;

    std::vector<std::u32string> m_clusters;
    std::unordered_map<std::u32string, std::uint32_t> m_clusterIndex;
    std::uint32_t m_clusterGeneration = 0;
    // Set when a search for clusters no cell uses left the table nearly
    // full: the history base then, and the clusters refused since.
    std::optional<std::int64_t> m_clustersFullAt;
    std::size_t m_clustersRefused = 0;
};

} // namespace kestro
