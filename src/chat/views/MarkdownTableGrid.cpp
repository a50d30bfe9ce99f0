/*
 * Draws a whole table in one widget, each cell on one line, with columns as wide as their widest
 * known cell. setTable() brings the texts and refresh() the look, and measuring needs both. Rows
 * are measured from the top down, a first part at once and the rest in batches on a worker, and
 * each batch can widen the columns. Painting, hit tests and links share a cache of laid-out cells
 * and the same row and column geometry. A painted cell that proves wider than its column is noted
 * and widens it after the paint.
 */
#include "chat/views/MarkdownTableGrid.h"

#include "chat/ChatFileLinks.h"
#include "chat/ChatInline.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatInlineText.h"
#include "chat/views/ChatStyle.h"
#include "kit/FontSize.h"
#include "platform/FixedFont.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr double kTableTextSize = 13;
// What is measured at once when a table arrives or changes (the rest goes
// to a worker): enough for the tables replies usually hold, little enough
// to keep a frame short.
constexpr int kMeasuredAtOnceCells = 600;
constexpr qsizetype kMeasuredAtOnceChars = 24'000;
// Cells measured by one worker batch: the widths grow batch by batch.
constexpr int kBatchCells = 20'000;
// Laid-out cells kept beyond those in view.
constexpr size_t kKeptLaid = 2048;

// The row sits above the low 24 bits, which hold the column: row 2, column 3 gives 33,554,435.
// Columns must stay below 16,777,216 or keys of different rows would meet.
qint64 tableCellKey(int row, int column) { return (qint64(row) << 24) | qint64(column); }

// A cell's text as one line: a line feed (which a cell cannot hold, but a
// text could) counts as a space, one code unit for one.
QString cellLine(const QString& text) {
    // The length must not change: format ranges and offsets found in the original text are used on
    // this line as well.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// Lays a cell out on one line; its width.
double layOutCell(QTextLayout& layout) {
    layout.setTextOption(LaidText::option(false));
    double width = 0;
    LaidText::layOut(layout, LaidText::kUnwrappedLineWidth, 0, &width);
    return width;
}

} // namespace

MarkdownTableGrid::MarkdownTableGrid(ChatFileLinks& links, QWidget* parent) : TextPiecesAt(parent), m_links(links) {
    // Only the text and the divider are painted, so what lies behind the grid must still be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Cells whose inline code waited for its file check take their links.
    restyleOnAnswers(m_links, [this] { return m_laid.awaitsLinks(); });
}

MarkdownTableGrid::~MarkdownTableGrid() = default;

// The row's own number of cells, which may differ from columnCount(). A row out of range has none,
// so a column checked against this needs no separate row check.
int MarkdownTableGrid::cellCount(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    return int(cells(row).size());
}

void MarkdownTableGrid::setTable(QStringList header, QList<QStringList> rows) {
    // Equal texts keep the selection, the laid-out cells and any measuring under way.
    if (header == m_header && rows == m_rows && m_styled)
        return;
    // The first row that differs: the rows above keep their widths.
    int same = 0;
    // Counts the unchanged rows from the top, header included: with an equal header and two equal
    // rows before the first difference, same becomes 3 and rows 0 to 2 keep their widths. A
    // changed header leaves 0, and everything is measured again.
    if (header == m_header) {
        same = 1;
        const int shared = int(std::min(rows.size(), m_rows.size()));
        while (same - 1 < shared && rows[same - 1] == m_rows[same - 1])
            ++same;
    }
    m_header = std::move(header);
    m_rows = std::move(rows);
    // The widest row decides, so cells beyond the header's get columns of their own.
    int columns = int(m_header.size());
    for (const QStringList& row : std::as_const(m_rows))
        columns = std::max(columns, int(row.size()));
    // The old column widths stay until columnsChanged() sets new ones, while the widths seen in
    // painting start over, since they came from the old cells.
    m_columnWidths.resize(size_t(columns), 0);
    m_measuredWidths.resize(size_t(columns), 0);
    m_seenWidths.assign(size_t(columns), 0);
    const Position last{rowCount() - 1, std::max(cellCount(rowCount() - 1) - 1, 0), 0};
    // Selection ends are places, not texts: one beyond the start of the new last cell may no
    // longer exist, so the selection is dropped.
    if (anchor() > last || cursor() > last)
        keepSelection({}, {});
    // Laid-out cells are kept by row and column alone, so old ones would show the old text in the
    // same place.
    m_laid.clear();
    forgetAccessiblePieces();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    // Without a look there are no fonts to measure with; the first refresh() then measures from
    // row 0.
    if (m_styled)
        restartMeasuring(same);
    // Needed even if the columns stay as they are: columnsChanged() reports only a new width, and
    // the number of rows changes the height.
    sizeChanged();
    update();
}

void MarkdownTableGrid::refresh() {
    const double z = ChatContext::scaleOf(this);
    const QString folder = ChatContext::folderOf(this);
    const bool remeasure = !m_styled || z != m_z || folder != m_folder;
    // Colours follow the palette (changeEvent); the same scale and folder
    // again, as each streamed piece of a reply brings, change nothing.
    if (!remeasure)
        return;
    m_styled = true;
    m_z = z;
    m_folder = folder;
    m_laid.clear();
    update();
    m_padding = ChatStyle::pixels(4, z);
    m_columnSpacing = ChatStyle::pixels(16, z);
    m_rowSpacing = ChatStyle::pixels(6, z);
    m_headerFont = ChatStyle::font(kTableTextSize, z, QFont::DemiBold);
    m_bodyFont = ChatStyle::font(kTableTextSize, z);
    const QFont code = FontSize::sized(FixedFont::system(), 0.9 * kTableTextSize * z);
    // Fonts travel as strings and numbers, so that measure() builds its own on the worker instead
    // of sharing this widget's.
    m_fonts = Fonts{m_headerFont.toString(), m_bodyFont.toString(), code.family(), code.pointSizeF()};
    // Every row one line: as high as the tallest of its fonts.
    const QFontMetricsF codeMetrics(code);
    // Ascent and descent are maximised separately because all text in a row shares a baseline. A
    // body font of 12 + 3 and a code font of 11 + 4 are 15 high each, yet need a row of 16.
    const auto fit = [&](const QFont& font, int& height, double& ascent) {
        const QFontMetricsF metrics(font);
        ascent = std::max(metrics.ascent(), codeMetrics.ascent());
        height = int(std::ceil(ascent + std::max(metrics.descent(), codeMetrics.descent())));
    };
    fit(m_headerFont, m_headerHeight, m_headerAscent);
    fit(m_bodyFont, m_rowHeight, m_rowAscent);
    // New fonts make every measured width stale, hence from row 0.
    restartMeasuring(0);
    sizeChanged();
}

// --- Geometry -------------------------------------------------------------

// The header, the divider with the row spacing on both sides, then the
// rows, with the padding above and below.
int MarkdownTableGrid::rowTop(int row) const {
    if (row == 0)
        return m_padding;
    // With padding 4, header and row heights of 16 and spacing 6, row 1 starts at 4 + 16 + 6 + 1 +
    // 6 = 33 and row 2 at 55.
    const int firstRow = m_padding + m_headerHeight + m_rowSpacing + 1 + m_rowSpacing;
    return firstRow + (row - 1) * (m_rowHeight + m_rowSpacing);
}

// The nearest row for any y, so callers always get a row that exists. Everything down to the
// middle of the divider belongs to the header, and so does the whole widget when there are no body
// rows.
int MarkdownTableGrid::rowAtY(double y) const {
    const double belowHeader = m_padding + m_headerHeight + m_rowSpacing + 0.5;
    if (y < belowHeader || m_rows.isEmpty())
        return 0;
    const double pitch = m_rowHeight + m_rowSpacing;
    // Gaps are split halfway between rows. With row 1 at 33, spacing 6 and a pitch of 22, counting
    // starts at 30, so y = 51 is row 1 and y = 52 is row 2. The clamp catches points between the
    // divider and 30, and those below the last row.
    const double from = rowTop(1) - m_rowSpacing / 2.0;
    const int row = 1 + int(std::floor((y - from) / pitch));
    return std::clamp(row, 1, rowCount() - 1);
}

int MarkdownTableGrid::columnAtX(double x) const {
    if (m_columnLefts.empty())
        return 0;
    // The column whose left edge (less half the spacing) is the last at or
    // before x.
    const auto after = std::upper_bound(m_columnLefts.begin(), m_columnLefts.end(), x + m_columnSpacing / 2.0,
                                        [](double value, int left) { return value < left; });
    // Gaps are split here too: with left edges 0 and 66 and spacing 16, x = 57 is column 0 and x =
    // 58 is column 1. Points left of the first column count as column 0. The result may lie past
    // the end of a short row, which callers must check.
    return std::max(int(after - m_columnLefts.begin()) - 1, 0);
}

QRect MarkdownTableGrid::cellRect(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    // As wide as the column, not the text, and given for the missing cells of a short row as well.
    return QRect(columnLeft(column), rowTop(row), m_columnWidths[size_t(column)], rowHeight(row));
}

QRectF MarkdownTableGrid::characterRect(int row, int column, int offset) const {
    if (column < 0 || column >= cellCount(row))
        return {};
    const Laid& cell = laid(row, column);
    if (cell.layout.lineCount() == 0)
        return {};
    // An offset equal to the text's length is allowed: it is the place after the last character.
    const QRectF box = LaidText::characterRect(cell.layout, std::clamp(offset, 0, int(cell.text.text.size())));
    return box.translated(cellOrigin(row, column, cell));
}

QSize MarkdownTableGrid::sizeHint() const {
    const int height = rowTop(rowCount() - 1) + rowHeight(rowCount() - 1) + m_padding;
    // Qt allows no widget higher than QWIDGETSIZE_MAX, which a table with very many rows could
    // exceed.
    return QSize(m_contentWidth, std::min(height, QWIDGETSIZE_MAX));
}

QSize MarkdownTableGrid::minimumSizeHint() const { return sizeHint(); }

// --- Cells ----------------------------------------------------------------

MarkdownTableGrid::Laid& MarkdownTableGrid::laid(int row, int column) const {
    // The row must have this cell: the column is not checked here, so callers compare it with
    // cellCount() first.
    const qint64 key = tableCellKey(row, column);
    if (Laid* kept = m_laid.find(key))
        return *kept;
    auto cell = std::make_unique<Laid>();
    bool waiting = false;
    cell->text = ChatInline::attributed(cells(row)[column], kTableTextSize * m_z, m_folder, this, m_links, &waiting);
    cell->layout.setText(cellLine(cell->text.text));
    cell->layout.setFont(row == 0 ? m_headerFont : m_bodyFont);
    cell->layout.setFormats(cell->text.formats);
    cell->layout.setCacheEnabled(true);
    cell->width = layOutCell(cell->layout);
    // Whether the cell still waits for a file check is stored with it; the constructor's handler
    // asks the cache for this when answers come.
    return m_laid.keep(key, std::move(cell), waiting);
}

QPointF MarkdownTableGrid::cellOrigin(int row, int column, const Laid& cell) const {
    // Taking off the line's own ascent puts its baseline on the row's: in a row with ascent 12, a
    // line with ascent 10 starts 2 lower, so cells in different fonts line up.
    const double ascent = cell.layout.lineCount() > 0 ? cell.layout.lineAt(0).ascent() : 0.0;
    return QPointF(columnLeft(column), rowTop(row) + (row == 0 ? m_headerAscent : m_rowAscent) - ascent);
}

std::optional<StyledText> MarkdownTableGrid::cellText(int row, int column) const {
    if (column < 0 || column >= cellCount(row))
        return std::nullopt;
    return laid(row, column).text;
}

QString MarkdownTableGrid::plainText(int row, int column) const {
    if (column < 0 || column >= cellCount(row))
        return {};
    // A cell not laid out is only parsed, so copying a long selection neither styles thousands of
    // cells nor fills the cache with them.
    if (const Laid* kept = m_laid.find(tableCellKey(row, column)))
        return kept->text.text;
    return ChatInline::parse(cells(row)[column]).text;
}

// --- Measuring ------------------------------------------------------------

std::vector<std::vector<float>> MarkdownTableGrid::measure(const QList<QStringList>& rows, bool startsWithHeader,
                                                           const Fonts& fonts) {
    // Also runs on a worker, so it uses nothing but its arguments. The result has one entry per
    // row, holding as many widths as that row has cells.
    QFont header;
    header.fromString(fonts.header);
    QFont body;
    body.fromString(fonts.body);
    const QTextCharFormat code = LaidText::codeFormat(fonts.codeFamily, fonts.codeSize);
    std::vector<std::vector<float>> widths;
    widths.reserve(size_t(rows.size()));
    QTextLayout layout;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        layout.setFont(startsWithHeader && r == 0 ? header : body);
        std::vector<float>& line = widths.emplace_back();
        line.reserve(size_t(rows[r].size()));
        for (const QString& cell : rows[r]) {
            const ChatInline::Markup markup = ChatInline::parse(cell);
            layout.setText(cellLine(markup.text));
            layout.setFormats(LaidText::measuringFormats(markup, code));
            // Rounded up to whole pixels, so a text 41.2 wide asks for 42.
            line.push_back(float(std::ceil(layOutCell(layout))));
        }
    }
    return widths;
}

void MarkdownTableGrid::restartMeasuring(int fromRow) {
    // Comes first, so that no batch begun for the old texts or look is added to the new widths.
    m_measuring.restart();
    if (fromRow < measuredRows()) {
        m_widths.resize(size_t(fromRow));
        // A maximum cannot be lowered by taking rows away, so it is built again from the rows that
        // stay: of widths 40, 90 and 60 with fromRow 1, only 40 remains until the others are
        // measured.
        std::fill(m_measuredWidths.begin(), m_measuredWidths.end(), 0.f);
        for (const std::vector<float>& row : m_widths)
            for (size_t c = 0; c < row.size() && c < m_measuredWidths.size(); ++c)
                m_measuredWidths[c] = std::max(m_measuredWidths[c], row[c]);
    }
    // The order lets the columns take the first rows' widths at once, before the worker is given
    // what is left.
    measureNow();
    columnsChanged();
    measureLater();
}

// The next rows up to a small number of cells and characters, here.
void MarkdownTableGrid::measureNow() {
    const int from = measuredRows();
    int to = from;
    int cellsTaken = 0;
    qsizetype chars = 0;
    // The limits are tested before a row is taken, so rows are never split and even a huge one is
    // taken whole. With 4 short cells a row, this stops after 150 rows.
    while (to < rowCount() && cellsTaken < kMeasuredAtOnceCells && chars < kMeasuredAtOnceChars) {
        for (const QString& cell : cells(to))
            chars += cell.size();
        cellsTaken += int(cells(to).size());
        ++to;
    }
    if (to == from)
        return;
    QList<QStringList> rows;
    rows.reserve(to - from);
    for (int r = from; r < to; ++r)
        rows.append(cells(r));
    // Only a batch starting at row 0 begins with the header, which is measured in its own font.
    takeWidths(from, measure(rows, from == 0, m_fonts));
}

// The rest, a batch at a time on a worker; a newer table or look drops the
// answers still to come.
void MarkdownTableGrid::measureLater() {
    const int from = measuredRows();
    // One batch at a time, as takeWidths() accepts only the rows that come next.
    if (m_measuring.isBusy() || from >= rowCount())
        return;
    int to = from;
    int cellsTaken = 0;
    // With 4 cells a row, a batch is 5,000 rows.
    while (to < rowCount() && cellsTaken < kBatchCells)
        cellsTaken += int(cells(to++).size());
    // The job gets its own list of rows, so the worker never reads members that setTable() may
    // replace meanwhile.
    QList<QStringList> rows;
    rows.reserve(to - from);
    for (int r = from; r < to; ++r)
        rows.append(cells(r));
    m_measuring.run(
        this, [rows = std::move(rows), from, fonts = m_fonts] { return measure(rows, from == 0, fonts); },
        [this, from](std::vector<std::vector<float>> widths) {
            // Each answer widens the columns and then starts the next batch, until no row is left
            // to measure.
            takeWidths(from, std::move(widths));
            columnsChanged();
            measureLater();
        });
}

void MarkdownTableGrid::takeWidths(int fromRow, std::vector<std::vector<float>> widths) {
    // Widths are appended, so a row's place in m_widths is its number; a batch that does not start
    // right after the last measured row would shift all that follow.
    if (fromRow != measuredRows())
        return;
    for (std::vector<float>& row : widths) {
        for (size_t c = 0; c < row.size() && c < m_measuredWidths.size(); ++c)
            m_measuredWidths[c] = std::max(m_measuredWidths[c], row[c]);
        m_widths.push_back(std::move(row));
    }
}

// The columns' widths and edges from what was measured and seen; the
// scroll around follows a change of size.
void MarkdownTableGrid::columnsChanged() {
    const size_t columns = m_columnWidths.size();
    m_columnLefts.resize(columns);
    int x = 0;
    for (size_t c = 0; c < columns; ++c) {
        // Widths found in painting count beside the measured ones, so a later batch cannot narrow
        // a column below a cell already seen.
        m_columnWidths[c] = int(std::ceil(std::max(m_measuredWidths[c], m_seenWidths[c])));
        m_columnLefts[c] = x;
        // No spacing follows the last column: widths 50 and 30 with spacing 16 give left edges 0
        // and 66 and a content width of 96.
        x += m_columnWidths[c] + (c + 1 < columns ? m_columnSpacing : 0);
    }
    if (x == m_contentWidth)
        return;
    m_contentWidth = x;
    sizeChanged();
    update();
}

void MarkdownTableGrid::sizeChanged() {
    updateGeometry();
    // The scroll around the grid sizes it on this request.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// --- Painting -------------------------------------------------------------

void MarkdownTableGrid::paintEvent(QPaintEvent* event) {
    // Fonts and row heights are set by refresh(); before it there is nothing to draw with.
    if (!m_styled)
        return;
    const QRect area = event->rect();
    // Trimmed before the loop, never within it, as the loop holds references to cached cells.
    // Those in view are simply laid out again.
    if (m_laid.size() > kKeptLaid)
        m_laid.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int dividerY = m_padding + m_headerHeight + m_rowSpacing;
    if (area.top() <= dividerY && area.bottom() >= dividerY)
        painter.fillRect(QRect(0, dividerY, width(), 1), ChatStyle::separator(this));
    painter.setPen(ChatStyle::primary(this));
    const QColor highlight = TextSelection::highlight(this);
    // Both lookups give the nearest row or column, so an area that covers only a gap still yields
    // a valid range.
    const int firstRow = rowAtY(area.top());
    const int lastRow = rowAtY(area.bottom());
    const int firstColumn = columnAtX(area.left());
    const int lastColumn = columnAtX(area.right());
    int painted = 0;
    bool wider = false;
    for (int r = firstRow; r <= lastRow; ++r) {
        const int count = cellCount(r);
        for (int c = firstColumn; c <= lastColumn && c < count; ++c) {
            Laid& cell = laid(r, c);
            ++painted;
            // The second test keeps a width already noted from asking for another layout. A cell
            // 64 wide in a column of 60 is noted as 64, which columnsChanged() then takes up.
            if (cell.width > m_columnWidths[size_t(c)] && cell.width > m_seenWidths[size_t(c)]) {
                m_seenWidths[size_t(c)] = float(cell.width);
                wider = true;
            }
            if (cell.layout.lineCount() == 0)
                continue;
            const auto [from, to] = selectedIn({r, c, 0}, int(cell.text.text.size()));
            cell.layout.draw(&painter, cellOrigin(r, c, cell), LaidText::selection(from, to, highlight));
        }
    }
    m_lastPainted = painted;
    // Widths found wider than their columns take effect after the paint.
    if (wider)
        relayoutAfterPaint();
}

// --- Selection and links --------------------------------------------------

MarkdownTableGrid::Position MarkdownTableGrid::positionAt(const QPointF& point) const {
    // Any point gives a position, so a drag that leaves the table still has an end. A row without
    // cells gives its column 0, offset 0.
    const int row = rowAtY(point.y());
    const int count = cellCount(row);
    if (count == 0)
        return Position{row, 0, 0};
    const int column = columnAtX(point.x());
    if (column >= count) {
        // Past the end of a short row: its end.
        const int last = count - 1;
        return Position{row, last, int(laid(row, last).text.text.size())};
    }
    const Laid& cell = laid(row, column);
    if (cell.layout.lineCount() == 0)
        return Position{row, column, 0};
    const int offset = LaidText::hit(cell.layout, point - cellOrigin(row, column, cell), QTextLine::CursorBetweenCharacters);
    return Position{row, column, offset};
}

QUrl MarkdownTableGrid::linkAt(const QPointF& point) const {
    const int row = rowAtY(point.y());
    const int column = columnAtX(point.x());
    // Must come before laid(), which needs a cell that exists.
    if (column >= cellCount(row))
        return {};
    // QRect's bottom() is the last pixel row inside, hence the 1 added below: top 33 and height 16
    // give a bottom of 48, and points up to but not including 49 count.
    const QRect box = cellRect(row, column);
    const Laid& cell = laid(row, column);
    // Only over the text itself, not beside it.
    if (point.y() < box.top() || point.y() >= box.bottom() + 1 || point.x() < box.left() ||
        point.x() > box.left() + cell.width)
        return {};
    // This asks for the character under the point, where positionAt() asks for the nearest gap: on
    // the right half of the third character this gives 2, and positionAt() gives 3.
    const int offset = LaidText::hit(cell.layout, point - cellOrigin(row, column, cell), QTextLine::CursorOnCharacter);
    return LaidText::anchorAt(cell.text, offset);
}

MarkdownTableGrid::Position MarkdownTableGrid::clamped(Position at) const {
    // Row, then column, then offset: each range depends on the values settled before it. In a row
    // without cells, column and offset both become 0.
    at.row = std::clamp(at.row, 0, rowCount() - 1);
    at.column = std::clamp(at.column, 0, std::max(cellCount(at.row) - 1, 0));
    at.offset = std::clamp(at.offset, 0, int(plainText(at.row, at.column).size()));
    return at;
}

MarkdownTableGrid::Position MarkdownTableGrid::textEnd() const {
    const int last = rowCount() - 1;
    const int lastColumn = std::max(cellCount(last) - 1, 0);
    return Position{last, lastColumn, int(plainText(last, lastColumn).size())};
}

std::pair<MarkdownTableGrid::Position, MarkdownTableGrid::Position> MarkdownTableGrid::wordAt(
    const QPointF& point) const {
    const Position at = positionAt(point);
    // The word is looked for in one cell's text, so a double click never selects across cells.
    const auto [start, end] = TextSelection::wordAt(plainText(at.row, at.column), at.offset);
    return {Position{at.row, at.column, start}, Position{at.row, at.column, end}};
}

QString MarkdownTableGrid::selectedText() const {
    if (!hasSelection())
        return {};
    const Position start = selectionStart();
    const Position end = selectionEnd();
    QString text;
    // Cells are joined by tabs and rows by line feeds. If row 1 is "ab", "hello" and row 2 is
    // "world", "x", a selection from offset 2 of "hello" to offset 3 of "world" gives "llo", a
    // line feed and "wor".
    for (int r = start.row; r <= end.row; ++r) {
        if (r > start.row)
            text += QLatin1Char('\n');
        const int first = r == start.row ? start.column : 0;
        const int last = r == end.row ? end.column : cellCount(r) - 1;
        for (int c = first; c <= last; ++c) {
            if (c > first)
                text += QLatin1Char('\t');
            const QString cell = plainText(r, c);
            const int from = (r == start.row && c == start.column) ? start.offset : 0;
            const int to = (r == end.row && c == end.column) ? end.offset : int(cell.size());
            // The length is kept from going negative because mid() takes -1 as everything up to
            // the end.
            text += QStringView(cell).mid(from, std::max(to - from, 0));
        }
    }
    return text;
}

} // namespace kestro
