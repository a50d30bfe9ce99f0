/*
 * Turns points on a terminal screen into selected ranges and finds the web address under a point.
 * Ranges run from a start to an excluded end column and are kept as absolute line numbers, so
 * scrolling alone doesn't move them off their text. A selection starts with begin(), which stores
 * the clicked unit as an anchor; extend() then rebuilds the range from that anchor for each new
 * point. Once lines may have left the scrollback, keepWithin() cuts the range to what is still
 * held, and columnsOn() and text() read the result.
 */
#include "vt/TerminalSelection.h"

#include "vt/TerminalScreen.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kestro {

namespace {

// Judges by the first UTF-16 unit alone. An empty cell gives false and so ends a word, while
// anything beyond ASCII counts as part of one, which keeps accented letters and surrogate pairs
// inside words.
bool isWordText(const QString& s) {
    if (s.isEmpty())
        return false;
    const QChar c = s.at(0);
    return c.isLetterOrNumber() || QStringLiteral("_-./~:@%+#?&=").contains(c) || c.unicode() > 0x7F;
}

// Walks the cells of a screen's text, across the rows that wrapped.
struct TextWalk {
    const TerminalScreen& screen;

    // Gives null outside the held lines, where the screen's own lineAt() would give an empty line;
    // the walks need that to stop at either end. The range check is done in 64 bits before the
    // index is narrowed to int.
    const TerminalLine* line(std::int64_t abs) const {
        const std::int64_t index = abs - screen.historyBase();
        if (index < 0 || index >= screen.historySize() + screen.rows())
            return nullptr;
        return &screen.lineAt(int(index));
    }
    // The columns of a row that hold its text (a wrapped row's padding left out).
    int width(const TerminalLine& l) const { return screen.cols() - (l.wrapped && l.padded ? 1 : 0); }

    const Cell* cell(const TerminalPoint& p) const {
        const TerminalLine* l = line(p.line);
        if (!l || p.col < 0 || p.col >= int(l->cells.size()))
            return nullptr;
        return &l->cells[std::size_t(p.col)];
    }
    // A wide character's tail has no text of its own, so it is accepted explicitly; otherwise a
    // walk would stop in the middle of every wide character.
    bool inWord(const TerminalPoint& p) const {
        const Cell* c = cell(p);
        return c && (c->isWideTail() || isWordText(screen.cellText(*c)));
    }
    std::optional<TerminalPoint> before(const TerminalPoint& p) const {
        if (p.col > 0)
            return TerminalPoint{p.line, p.col - 1};
        const TerminalLine* above = line(p.line - 1);
        // Only a wrapped row continues into the next one. The step lands on its last text column:
        // with 80 columns and a padded row, width() is 79 and the step goes to column 78, past the
        // filler cell that would break the word.
        if (above && above->wrapped)
            return TerminalPoint{p.line - 1, width(*above) - 1};
        return std::nullopt;
    }
    std::optional<TerminalPoint> after(const TerminalPoint& p) const {
        const TerminalLine* l = line(p.line);
        if (!l)
            return std::nullopt;
        // A wrapped row ends at its text width, so from column 78 of a padded 80-column row the
        // walk goes straight to column 0 of the next row.
        if (p.col + 1 < (l->wrapped ? width(*l) : int(l->cells.size())))
            return TerminalPoint{p.line, p.col + 1};
        if (l->wrapped && line(p.line + 1))
            return TerminalPoint{p.line + 1, 0};
        return std::nullopt;
    }
};

} // namespace

std::pair<TerminalPoint, TerminalPoint> TerminalSelection::wordAt(const TerminalScreen& screen,
                                                                  const TerminalPoint& point) {
    const TextWalk walk{screen};
    TerminalPoint p = point;
    // The right half of a wide character goes with its left half.
    if (const Cell* c = walk.cell(p); c && c->isWideTail() && p.col > 0)
        --p.col;
    TerminalPoint first = p, last = p;
    if (walk.inWord(p)) {
        for (auto b = walk.before(first); b && walk.inWord(*b); b = walk.before(first))
            first = *b;
        for (auto a = walk.after(last); a && walk.inWord(*a); a = walk.after(last))
            last = *a;
    } else if (const Cell* c = walk.cell(p); c && c->isWide()) {
        ++last.col;
    }
    // The end column is one past the last cell: a word in columns 4 to 6 gives 4 and 7. A point on
    // a non-word cell yields just that character, both halves if it is wide.
    return {first, {last.line, last.col + 1}};
}

std::pair<TerminalPoint, TerminalPoint> TerminalSelection::lineAt(const TerminalScreen& screen,
                                                                  const TerminalPoint& point) {
    const TextWalk walk{screen};
    std::int64_t first = point.line, last = point.line;
    for (const TerminalLine* above = walk.line(first - 1); above && above->wrapped; above = walk.line(first - 1))
        --first;
    // Checking that the next row exists keeps the end on a held line even when the last row is
    // marked as wrapped.
    for (const TerminalLine* l = walk.line(last); l && l->wrapped && walk.line(last + 1); l = walk.line(last))
        ++last;
    return {{first, 0}, {last, screen.cols()}};
}

namespace {
// `text` as a web address with a host, or none.
QUrl webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A program can name any target for its link, so other schemes, such as file, give an empty
    // QUrl here.
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
        return url;
    return {};
}
} // namespace

QUrl TerminalSelection::webLinkAt(const TerminalScreen& screen, const TerminalPoint& point) {
    const TerminalLine& row = screen.lineAt(int(point.line - screen.historyBase()));
    if (point.col < 0 || point.col >= int(row.cells.size()))
        return {};
    const Cell& cell = row.cells[std::size_t(point.col)];
    // Text a program linked (OSC 8) goes where the link says, if that is
    // on the web; whatever the text itself reads.
    if (cell.pen.link)
        return webAddress(screen.linkTarget(cell.pen.link));
    // The offset of the character at `point` in its line's text: the text
    // up to and with it (a blank there is no part of an address; the text
    // would lose it).
    const QString character = screen.cellText(cell);
    if (character.trimmed().isEmpty())
        return {};
    const auto [first, last] = lineAt(screen, point);
    const QString text = screen.textBetween(first.line, first.col, last.line, last.col);
    // Both texts start at the same place, so the length up to and including the character, less
    // its own length, is its offset in `text`. Columns wouldn't do: wide characters take two
    // cells, and clusters take several UTF-16 units.
    const qsizetype at =
        screen.textBetween(first.line, first.col, point.line, point.col + 1).size() - character.size();
    static const QRegularExpression address(QStringLiteral("https?://[^\\s\"'`<>]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString candidate = match.captured();
        // Sentence punctuation after an address, and a closing bracket
        // whose opening one stands before it, belong to the text around it.
        static const QString closers = QStringLiteral(".,;:!?)]}");
        // For an address ending in "x_(y))." the full stop goes first, then one bracket, as two
        // close but one opens; at one of each the loop stops, leaving "x_(y)".
        while (!candidate.isEmpty() && closers.contains(candidate.back())) {
            const QChar c = candidate.back();
            const QChar open = c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : QChar();
            if (!open.isNull() && candidate.count(open) >= candidate.count(c))
                break;
            candidate.chop(1);
        }
        // Tested against the trimmed length, so a point on the punctuation just cut off isn't on
        // the link.
        if (at < match.capturedStart() || at >= match.capturedStart() + candidate.size())
            continue;
        return webAddress(candidate);
    }
    return {};
}

std::pair<TerminalPoint, TerminalPoint> TerminalSelection::unitAt(const TerminalScreen& screen,
                                                                  const TerminalPoint& point) const {
    switch (m_unit) {
    case Unit::word: return wordAt(screen, point);
    case Unit::line: return lineAt(screen, point);
    case Unit::character: break;
    }
    return {point, point};
}

void TerminalSelection::begin(const TerminalScreen& screen, const TerminalPoint& point, Unit unit) {
    m_unit = unit;
    std::tie(m_anchorFrom, m_anchorTo) = unitAt(screen, point);
    m_start = m_anchorFrom;
    m_end = m_anchorTo;
    // A single character's unit is an empty range, so nothing is selected until extend() reaches
    // another point.
    m_has = unit != Unit::character;
}

void TerminalSelection::extend(const TerminalScreen& screen, const TerminalPoint& point) {
    if (m_unit == Unit::character) {
        m_start = m_anchorFrom;
        // The end may come before the start when dragging backwards; readers therefore use from()
        // and to() instead of these fields.
        m_end = point;
        m_has = !(m_start == m_end);
        return;
    }
    const auto [first, last] = unitAt(screen, point);
    // The anchor unit stays selected whichever way the drag goes. With an anchor word at columns 4
    // to 7, reaching a word at 0 to 3 gives 0 to 7, and one at 10 to 12 gives 4 to 12.
    m_start = std::min(m_anchorFrom, first);
    m_end = std::max(m_anchorTo, last);
    m_has = true;
}

void TerminalSelection::selectAll(const TerminalScreen& screen) {
    m_unit = Unit::character;
    m_start = m_anchorFrom = {screen.historyBase(), 0};
    m_end = m_anchorTo = {screen.historyBase() + screen.historySize() + screen.rows() - 1, screen.cols()};
    m_has = true;
}

void TerminalSelection::keepWithin(const TerminalScreen& screen) {
    if (!m_has)
        return;
    const TerminalPoint first{screen.historyBase(), 0};
    const TerminalPoint last{screen.historyBase() + screen.historySize() + screen.rows() - 1, screen.cols()};
    if (to() < first || last < from()) {
        m_has = false;
        return;
    }
    for (TerminalPoint* p : {&m_start, &m_end, &m_anchorFrom, &m_anchorTo})
        *p = std::clamp(*p, first, last);
    // A range that ended exactly at the first held point collapses to nothing here.
    m_has = !(m_start == m_end);
}

std::pair<int, int> TerminalSelection::columnsOn(std::int64_t line, int columns) const {
    if (!m_has)
        return {0, 0};
    const TerminalPoint a = from(), b = to();
    if (line < a.line || line > b.line)
        return {0, 0};
    const int first = line == a.line ? a.col : 0;
    const int last = line == b.line ? b.col : columns;
    return {first, std::max(first, last)};
}

QString TerminalSelection::text(const TerminalScreen& screen) const {
    if (!m_has)
        return {};
    const TerminalPoint a = from(), b = to();
    return screen.textBetween(a.line, a.col, b.line, b.col);
}

} // namespace kestro
