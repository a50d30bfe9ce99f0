#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

namespace kestro {

class TerminalScreen;

// A place in a terminal's text: an absolute line (see TerminalScreen), so it
// stays with its text as the screen scrolls, and a column.
struct TerminalPoint {
    std::int64_t line = 0;
    int col = 0;
    bool operator<(const TerminalPoint& o) const { return line < o.line || (line == o.line && col < o.col); }
    bool operator==(const TerminalPoint& o) const = default;
};

// The text a user selects in a terminal: by characters (a press and a
// drag), by words (a double click) or by lines (a triple click). Words and
// lines run on over rows that wrapped, as the text they hold does; the two
// halves of a wide character go together. The end is excluded: a selection
// from (l, 2) to (l, 5) holds columns 2, 3 and 4.
//
//   TerminalSelection selection;
//   selection.begin(screen, {line, 7}, TerminalSelection::Unit::word);
//   selection.extend(screen, {line + 2, 3});   // a drag, whole words kept
//   QString text = selection.text(screen);
class TerminalSelection {
public:
    enum class Unit { character, word, line };

    // Starts a selection at `point` (a press): empty for characters, else
    // the word or the line there.
    void begin(const TerminalScreen& screen, const TerminalPoint& point, Unit unit);
    // Moves the free end to `point` (a drag); the word or line first chosen
    // stays selected, and a line selection takes whole lines.
    void extend(const TerminalScreen& screen, const TerminalPoint& point);
    void selectAll(const TerminalScreen& screen);
    void clear() { m_has = false; }
    // Keeps the selection to the lines the screen still holds: the part
    // in lines that are gone (a cleared or shrunk scrollback, rows dropped
    // by a resize) goes, and so does a selection left with none.
    void keepWithin(const TerminalScreen& screen);

    bool isEmpty() const { return !m_has; }
    Unit unit() const { return m_unit; }
    // The ends in text order.
    TerminalPoint from() const { return m_start < m_end ? m_start : m_end; }
    TerminalPoint to() const { return m_start < m_end ? m_end : m_start; }
    // The columns [first, last) selected on `line` of a row `columns` wide;
    // first == last when none is.
    std::pair<int, int> columnsOn(std::int64_t line, int columns) const;
    QString text(const TerminalScreen& screen) const;

    // The word around `point` as [from, to): letters, digits and the
    // characters of paths and addresses, over rows that wrapped; just the
    // character at `point` when it is none of those.
    static std::pair<TerminalPoint, TerminalPoint> wordAt(const TerminalScreen& screen, const TerminalPoint& point);
    // The web address (http or https) at `point`: the target of the
    // hyperlink (OSC 8) the text there belongs to, else one written there,
    // over rows that wrapped; none when there is none there. A written
    // address ends at white space or a quote, and punctuation that closes
    // the sentence around it (a period, a comma, a bracket it did not open)
    // is not part of it. Other schemes (file:, a command, a deep link) are
    // never taken for a link.
    static QUrl webLinkAt(const TerminalScreen& screen, const TerminalPoint& point);
    // The line around `point`, with the rows it wrapped over.
    static std::pair<TerminalPoint, TerminalPoint> lineAt(const TerminalScreen& screen, const TerminalPoint& point);

private:
    std::pair<TerminalPoint, TerminalPoint> unitAt(const TerminalScreen& screen, const TerminalPoint& point) const;

    bool m_has = false;
    Unit m_unit = Unit::character;
    // What the press chose; the selection always holds it.
    TerminalPoint m_anchorFrom;
    TerminalPoint m_anchorTo;
    TerminalPoint m_start;
    TerminalPoint m_end;
};

} // namespace kestro
