#include "vt/TerminalPainter.h"

#include "platform/ColorMath.h"
#include "platform/FixedFont.h"
#include "vt/CellDrawing.h"
#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace kestro {

namespace {
// The pane's own colours and the sixteen the palette makes readable on it.
bool isPaneColor(CellColor c) { return c.isDefault() || (c.kind() == CellColor::Indexed && c.index() < 16); }
// The contrast such text is brought to: 4.5:1 with a margin, so that it still
// holds once the colour is rounded to whole steps and antialiased; faint
// text is brought no lower than 3:1, with a margin likewise.
constexpr double kPaletteOnPalette = 4.7;
constexpr double kFaintContrast = 3.1;
// The least contrast of the cursor against the cell it stands on.
constexpr double kCaretContrast = 3.0;
// How far faint text moves toward its background.
constexpr double kFaintFade = 0.5;
// More remembered text colours than a screen holds pens: started afresh.
constexpr std::size_t kReadableTextLimit = 4096;
// Likewise emoji sequences.
constexpr std::size_t kSequenceFitLimit = 1024;
// Whether a character or cluster shows as an emoji: one of those shown as
// emoji by default, or anything asking for it (U+FE0F), a skin tone, or a
// pictograph joined to another; not one asking to be text (U+FE0E).
bool showsAsEmoji(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    if (chars.contains(0xFE0E))
        return false;
    bool pictograph = false;
    for (const uint ch : chars) {
        const auto c = UChar32(ch);
        if (ch == 0xFE0F || (ch >= 0x1F3FB && ch <= 0x1F3FF) || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) ||
            (ch == 0x200D && pictograph))
            return true;
        pictograph = pictograph || u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
    }
    return false;
}
bool isRegionalIndicator(uint ch) { return ch >= 0x1F1E6 && ch <= 0x1F1FF; }

// Whether the emoji sequence `text` goes on into the cell holding `next`:
// a pictograph after a joiner, a skin tone after an emoji, or the second
// letter of a flag.
bool continuesEmoji(const QString& text, const QString& next) {
    if (text.isEmpty() || next.isEmpty())
        return false;
    const uint first = next.at(0).isHighSurrogate() && next.size() > 1
                           ? QChar::surrogateToUcs4(next.at(0), next.at(1))
                           : next.at(0).unicode();
    if (text.endsWith(QChar(0x200D)))
        return u_hasBinaryProperty(UChar32(first), UCHAR_EXTENDED_PICTOGRAPHIC);
    if (first >= 0x1F3FB && first <= 0x1F3FF)
        return true;
    const QList<uint> chars = text.toUcs4();
    return isRegionalIndicator(first) && chars.size() == 1 && isRegionalIndicator(chars.front());
}

// Advances within this of one another are the same (fonts keep them in 1/64 px).
constexpr qreal kSameAdvance = 1.0 / 64;
} // namespace

TerminalPainter::TerminalPainter() : TerminalPainter(FixedFont::system()) {}
TerminalPainter::TerminalPainter(const QFont& font) { setFont(font); }

namespace {
// What a font asks of the font system before a terminal can use it. Every
// pane of a console uses the same font, so it is asked once per font and
// screen density: its cell at once, the emoji font that goes with it when
// a pane first draws an emoji.
struct PainterFontCells {
    qreal cellWidth = 8;
    qreal cellHeight = 16;
    qreal ascent = 12;
    std::optional<QFont> emoji;
};

PainterFontCells& painterCellsOf(const QFont& regular) {
    // Metrics without a device follow the primary screen's density.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString key = regular.key() + u'@' + QString::number(screen ? screen->logicalDotsPerInchY() : 0.0);
    thread_local std::unordered_map<QString, PainterFontCells> known;
    auto found = known.find(key);
    if (found == known.end()) {
        PainterFontCells cells;
        const QFontMetricsF fm(regular);
        cells.cellWidth = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('M')));
        cells.cellHeight = std::max<qreal>(1.0, std::ceil(fm.height()));
        cells.ascent = fm.ascent();
        found = known.emplace(key, cells).first;
    }
    return found->second;
}

QFont emojiFontFor(const QFont& regular, qreal cellWidth, qreal cellHeight) {
    // Fontconfig's "emoji" family is the colour font the system prefers
    // for emoji; without one, whatever it answers draws them as text.
    QFont emoji(QStringLiteral("emoji"));
    emoji.setFamily(QFontInfo(emoji).family());
    if (regular.pixelSize() > 0)
        emoji.setPixelSize(regular.pixelSize());
    else
        emoji.setPointSizeF(regular.pointSizeF());
    // The emoji font at the size whose pictures fill two cells and a row:
    // at the text's size they fall short of both. Larger pictures than
    // that are scaled down where they are drawn.
    const QRectF face = QFontMetricsF(emoji).tightBoundingRect(QString(QChar(0xD83D)) + QChar(0xDE00));
    if (!face.isEmpty()) {
        const qreal grow = std::min(2 * cellWidth / face.width(), cellHeight / face.height());
        if (grow > 1 && emoji.pixelSize() > 0)
            emoji.setPixelSize(int(emoji.pixelSize() * grow));
        else if (grow > 1)
            emoji.setPointSizeF(emoji.pointSizeF() * grow);
    }
    return emoji;
}
} // namespace

void TerminalPainter::setFont(const QFont& font) {
    QFont regular = font;
    regular.setKerning(false);
    regular.setStyleHint(QFont::Monospace);
    m_fonts[0] = regular;
    m_fonts[1] = regular;
    m_fonts[1].setBold(true);
    m_fonts[2] = regular;
    m_fonts[2].setItalic(true);
    m_fonts[3] = m_fonts[1];
    m_fonts[3].setItalic(true);
    const PainterFontCells& cells = painterCellsOf(regular);
    m_emojiFont.reset();
    m_cellWidth = cells.cellWidth;
    m_cellHeight = cells.cellHeight;
    m_ascent = cells.ascent;
    // Box lines about as thick as the font's strokes: a pixel up to cells
    // twelve pixels wide.
    m_lineWidth = std::max(1, int(std::lround(m_cellWidth / 8)));
    m_glyphFits.clear();
    m_sequenceFits.clear();
    for (auto& ascii : m_ascii)
        ascii = AsciiGlyphs{};
    m_glyphRunFont = -1;
}

const QFont& TerminalPainter::emojiFont() {
    if (!m_emojiFont) {
        PainterFontCells& cells = painterCellsOf(m_fonts[0]);
        if (!cells.emoji)
            cells.emoji = emojiFontFor(m_fonts[0], m_cellWidth, m_cellHeight);
        m_emojiFont = cells.emoji;
    }
    return *m_emojiFont;
}

const TerminalPainter::AsciiGlyphs& TerminalPainter::asciiGlyphs(int fontIndex) {
    AsciiGlyphs& glyphs = m_ascii[fontIndex];
    if (glyphs.looked)
        return glyphs;
    glyphs.looked = true;
    glyphs.font = QRawFont::fromFont(m_fonts[fontIndex]);
    if (!glyphs.font.isValid())
        return glyphs;
    constexpr int count = int(std::tuple_size_v<decltype(glyphs.index)>);
    QChar chars[count];
    for (int i = 0; i < count; ++i)
        chars[i] = QChar(char16_t(0x20 + i));
    int found = count;
    if (!glyphs.font.glyphIndexesForChars(chars, count, glyphs.index.data(), &found) || found != count)
        return glyphs;
    // The space is never drawn; every other character needs its glyph.
    glyphs.complete = std::all_of(glyphs.index.begin() + 1, glyphs.index.end(), [](quint32 g) { return g != 0; });
    return glyphs;
}

// A character goes into a run of text when the font has it and it advances
// exactly one cell; anything else is drawn by itself in its cells, or the
// rest of the run would drift off the grid.
const TerminalPainter::GlyphFit& TerminalPainter::glyphFit(const TerminalScreen& screen, char32_t ch, int fontIndex,
                                                           int span) {
    if (screen.clusterGeneration() != m_clusterGeneration) {
        // The screen numbered its clusters anew: the numbers fitted so far
        // may stand for other clusters now.
        m_clusterGeneration = screen.clusterGeneration();
        std::erase_if(m_glyphFits, [](const auto& fit) { return (fit.first & Cell::ClusterBit) != 0; });
    }
    const std::uint64_t key = std::uint64_t(ch) | std::uint64_t(fontIndex) << 32 | std::uint64_t(span) << 34;
    if (auto it = m_glyphFits.find(key); it != m_glyphFits.end())
        return it->second;
    GlyphFit fit;
    const QString text = screen.cellText(Cell{ch, {}});
    fit.emoji = showsAsEmoji(text);
    const QFontMetricsF fm(fit.emoji ? emojiFont() : m_fonts[fontIndex]);
    const qreal advance = fm.horizontalAdvance(text);
    const bool inFont = fm.inFontUcs4(uint(ch));
    fit.drawnHere = !fit.emoji && !inFont && drawsSymbol(ch);
    fit.onGrid = span == 1 && !fit.emoji && !(ch & Cell::ClusterBit) && inFont &&
                 std::abs(advance - m_cellWidth) < kSameAdvance;
    if (!fit.onGrid)
        placeInk(fit, fm, text, span);
    return m_glyphFits.emplace(key, fit).first->second;
}

void TerminalPainter::placeInk(GlyphFit& fit, const QFontMetricsF& fm, const QString& text, int span) const {
    const qreal box = span * m_cellWidth;
    const qreal advance = fm.horizontalAdvance(text);
    const QRectF ink = fm.tightBoundingRect(text);
    fit.centreX = advance / 2;
    if ((fit.emoji || advance > box + kSameAdvance) && !ink.isEmpty()) {
        fit.centreX = ink.center().x();
        fit.centreY = ink.center().y();
        // Emoji fit the cell's height as well.
        fit.scale = std::min(box / ink.width(), fit.emoji ? m_cellHeight / ink.height() : qreal(1));
        fit.scale = std::min<qreal>(fit.scale, 1);
    }
}

const TerminalPainter::GlyphFit& TerminalPainter::sequenceFit(const QString& text, int span) {
    if (auto it = m_sequenceFits.find(text); it != m_sequenceFits.end() && it->second.first == span)
        return it->second.second;
    if (m_sequenceFits.size() >= kSequenceFitLimit)
        m_sequenceFits.clear();
    GlyphFit fit;
    fit.onGrid = false;
    fit.emoji = true;
    placeInk(fit, QFontMetricsF(emojiFont()), text, span);
    return m_sequenceFits.insert_or_assign(text, std::pair{span, fit}).first->second.second;
}

bool TerminalPainter::drawsSymbol(char32_t ch) { return ch >= 0x23F4 && ch <= 0x23FA; }

void TerminalPainter::drawSymbol(QPainter& p, const QRectF& cell, char32_t ch, const QColor& ink) {
    // A square of about the text's x-height in the middle of the cell.
    const qreal side = std::max<qreal>(3.0, std::min(cell.width() * 0.8, cell.height() * 0.45));
    const QRectF box(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const auto triangle = [&](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF({a, b, c})); };
    switch (ch) {
    case 0x23F4: triangle(box.topRight(), box.bottomRight(), QPointF(box.left(), box.center().y())); break;
    case 0x23F5: triangle(box.topLeft(), box.bottomLeft(), QPointF(box.right(), box.center().y())); break;
    case 0x23F6: triangle(box.bottomLeft(), box.bottomRight(), QPointF(box.center().x(), box.top())); break;
    case 0x23F7: triangle(box.topLeft(), box.topRight(), QPointF(box.center().x(), box.bottom())); break;
    case 0x23F8: {
        const qreal bar = side / 3;
        p.drawRect(QRectF(box.left(), box.top(), bar, side));
        p.drawRect(QRectF(box.right() - bar, box.top(), bar, side));
        break;
    }
    case 0x23F9: p.drawRect(box); break;
    case 0x23FA: p.drawEllipse(box); break;
    default: break;
    }
    p.restore();
}

QColor TerminalPainter::cellColor(CellColor c, bool foreground) const {
    switch (c.kind()) {
    case CellColor::Indexed:
        if (c.index() < colors.palette.size())
            return colors.palette[c.index()];
        return QColor::fromRgb(TerminalScreen::paletteColor(c.index()));
    case CellColor::Rgb: return QColor::fromRgb(c.rgbValue());
    case CellColor::Default: break;
    }
    return foreground ? colors.foreground : colors.background;
}

TerminalPainter::PenColors TerminalPainter::penColors(const Pen& pen, bool screenReverse) {
    CellColor fgc = pen.fg;
    // Bold text in one of the eight normal colours takes its bright form.
    if ((pen.attrs & CellAttr::Bold) && fgc.kind() == CellColor::Indexed)
        fgc = CellColor::indexed(std::uint8_t(TerminalPalette::boldIndex(fgc.index())));
    const bool reverse = ((pen.attrs & CellAttr::Reverse) != 0) != screenReverse;
    const CellColor textColor = reverse ? pen.bg : fgc;
    const CellColor groundColor = reverse ? fgc : pen.bg;
    PenColors drawn{cellColor(textColor, !reverse), cellColor(groundColor, reverse)};
    // One of the 16 behind text: the form of it that text meant to be
    // lighter (white on red) or darker (black on a green bar) reads on.
    const bool standardGround = groundColor.kind() == CellColor::Indexed && groundColor.index() < 16;
    if (standardGround) {
        const QColor meant = textColor.kind() == CellColor::Indexed && textColor.index() < 16
                                 ? TerminalPalette::standard(textColor.index())
                                 : drawn.text;
        const std::size_t i = groundColor.index();
        const bool lighterText = ColorMath::relativeLuminance(meant) >
                                 ColorMath::relativeLuminance(TerminalPalette::standard(int(i)));
        drawn.background = lighterText ? colors.grounds.dark[i] : colors.grounds.light[i];
    }
    // The palette reads on the pane's background, not always on another
    // palette colour or its own: such text is brought to read, lighter or
    // darker, whichever can.
    const bool lift = isPaneColor(textColor) && isPaneColor(groundColor) && drawn.background != colors.background;
    const bool faint = (pen.attrs & CellAttr::Faint) != 0;
    if (!lift && !faint)
        return drawn;
    const std::uint64_t key = std::uint64_t(drawn.text.rgb() & 0xFFFFFF) |
                              std::uint64_t(drawn.background.rgb() & 0xFFFFFF) << 24 | std::uint64_t(lift) << 48 |
                              std::uint64_t(faint) << 49;
    if (const auto it = m_readableText.find(key); it != m_readableText.end()) {
        drawn.text = QColor::fromRgb(it->second);
        return drawn;
    }
    if (lift)
        drawn.text = ColorMath::readableOn(drawn.text, drawn.background, kPaletteOnPalette);
    // Faint text: toward its background, as far as it still reads.
    if (faint)
        drawn.text = ColorMath::fadedToward(drawn.text, drawn.background, kFaintFade, kFaintContrast);
    drawn.text = QColor::fromRgb(drawn.text.rgb());
    if (m_readableText.size() >= kReadableTextLimit)
        m_readableText.clear();
    m_readableText.emplace(key, drawn.text.rgb());
    return drawn;
}

QColor TerminalPainter::caretOn(const PenColors& cell) const {
    if (ColorMath::contrast(colors.caret, cell.background) >= kCaretContrast)
        return colors.caret;
    if (ColorMath::contrast(cell.text, cell.background) >= kCaretContrast)
        return cell.text;
    return ColorMath::inkOn(cell.background);
}

QColor TerminalPainter::selectedText(const QColor& text, const QColor& background) {
    const QColor under = ColorMath::blend(background, colors.selection.toRgb(), colors.selection.alphaF());
    const QColor ground = QColor::fromRgb(under.rgb());
    if (ColorMath::contrast(text, ground) >= kPaletteOnPalette)
        return text;
    const std::uint64_t key = std::uint64_t(text.rgb() & 0xFFFFFF) | std::uint64_t(ground.rgb() & 0xFFFFFF) << 24 |
                              std::uint64_t(1) << 50;
    if (const auto it = m_readableText.find(key); it != m_readableText.end())
        return QColor::fromRgb(it->second);
    const QColor readable = QColor::fromRgb(ColorMath::readableOn(text, ground, kPaletteOnPalette).rgb());
    if (m_readableText.size() >= kReadableTextLimit)
        m_readableText.clear();
    m_readableText.emplace(key, readable.rgb());
    return readable;
}

void TerminalPainter::paintRows(QPainter& p, const TerminalScreen& screen, int first, int last, const QRegion& area,
                                const RowState& state, std::vector<char>& blinks) {
    const QColor background = screen.reverseVideo() ? colors.foreground : colors.background;
    for (const QRect& r : area)
        p.fillRect(r, background);
    for (int r = first; r <= last; ++r)
        blinks[std::size_t(r)] = paintRow(p, screen, r, state);
}

// One row as its layers see it: where it lies, its cells, the cursor on it,
// and what the layers remember from cell to cell.
struct TerminalPainter::Row {
    const TerminalScreen& screen;
    const TerminalLine& line;
    std::int64_t absLine = 0;
    int cols = 0;
    int cellCount = 0; // the columns that have cells
    qreal y = 0;
    qreal scaleX = 1;
    bool screenReverse = false;
    bool cursorHere = false;
    int cursorCol = 0;
    // The cursor drawn as a block under the text, in the cell's colours.
    bool solidCursor = false;

    // The colours of the last pen looked up: neighbouring cells mostly
    // share their pen, and the lookup is the costly part.
    Pen lastPen;
    bool lastKnown = false;
    bool lastWasCursor = false;
    QColor lastFg, lastBg;

    // The text pen is set only when its colour changes (each set makes a pen).
    QColor penColor;
    bool penSet = false;

    const Cell& cell(int col) const { return line.cells[std::size_t(col)]; }
    void usePen(QPainter& p, const QColor& color) {
        if (!penSet || color != penColor) {
            p.setPen(color);
            penColor = color;
            penSet = true;
        }
    }
};

// Cells runCol to runCol + runCells of the line, `units` long as UTF-16
// text, drawn in one go in one colour and font.
struct TerminalPainter::TextRun {
    int col = 0;
    int cells = 0;
    qsizetype units = 0;
    QColor fg;
    std::uint16_t attrs = 0;
    // Whether the run is all printable ASCII (with blanks as spaces).
    bool ascii = true;
    // Blank cells after such a run: a character of the run's look after
    // them joins the run, blanks and all (they draw nothing), so a line of
    // words in one colour is drawn in one go.
    int gapCells = 0;
};

namespace {
// Not a cell's attribute but the painter's own, beside them in a run's: its
// cells are text a program linked (OSC 8).
constexpr std::uint16_t kLinked = 1 << 15;
// Likewise: the link is the one the pointer is over (RowState::hoveredLink).
constexpr std::uint16_t kHovered = 1 << 14;
static_assert(((kLinked | kHovered) & (CellAttr::Protected * 2 - 1)) == 0, "bits no cell attribute uses");
int fontIndexOf(std::uint16_t attrs) { return ((attrs & CellAttr::Bold) ? 1 : 0) | ((attrs & CellAttr::Italic) ? 2 : 0); }
bool isBlankCell(const Cell& cell) { return cell.ch == 0 || cell.ch == U' '; }
} // namespace

bool TerminalPainter::paintRow(QPainter& p, const TerminalScreen& screen, int viewRow, const RowState& state) {
    const TerminalScreen& s = screen;
    // Never further back than the scrollback reaches now.
    const int scrollOffset = std::clamp(state.scrollOffset, 0, s.historySize());
    const int index = s.historySize() - scrollOffset + viewRow;
    Row row{s, s.lineAt(index)};
    row.absLine = s.historyBase() + index;
    row.cols = s.cols();
    row.cellCount = std::min<int>(row.cols, int(row.line.cells.size()));
    row.y = padY + viewRow * m_cellHeight;
    row.scaleX = row.line.size ? 2.0 : 1.0;
    row.screenReverse = s.reverseVideo();
    row.cursorHere = scrollOffset + s.cursorRow() == viewRow && s.cursorVisible();
    row.cursorCol = s.cursorCol();
    row.solidCursor = row.cursorHere && state.focused && state.cursorBlinkOn &&
                      s.cursorShape() == TerminalScreen::CursorShape::Block;

    paintBackgrounds(p, row, state);
    if (row.line.size) {
        // Double-width and double-height lines: the text drawn at twice the
        // width (and height; the bottom half shows the lower part).
        p.save();
        p.setClipRect(QRectF(0, row.y, state.width, m_cellHeight));
        p.translate(padX, row.y);
        p.scale(2.0, row.line.size == 1 ? 1.0 : 2.0);
        p.translate(-padX, row.line.size == 3 ? -row.y - m_cellHeight / 2 : -row.y);
    }
    const bool blinks = paintText(p, row, state);
    if (row.line.size)
        p.restore();
    paintCursor(p, row, state);
    return blinks;
}

bool TerminalPainter::cellColors(Row& row, const Cell& cell, int col, QColor& fg, QColor& bg) {
    bool changed = false;
    if (!row.lastKnown || !(cell.pen == row.lastPen)) {
        changed = true;
        const PenColors drawn = penColors(cell.pen, row.screenReverse);
        row.lastFg = drawn.text;
        row.lastBg = drawn.background;
        row.lastPen = cell.pen;
        row.lastKnown = true;
    }
    fg = row.lastFg;
    bg = row.lastBg;
    const bool cursor = row.solidCursor && col == row.cursorCol;
    if (cursor) {
        const QColor block = caretOn({fg, bg});
        fg = block == colors.caret ? colors.background : bg;
        bg = block;
    }
    changed = changed || cursor || row.lastWasCursor;
    row.lastWasCursor = cursor;
    return changed;
}

void TerminalPainter::paintBackgrounds(QPainter& p, Row& row, const RowState& state) {
    // In runs of one colour.
    const QColor rowBackground = row.screenReverse ? colors.foreground : colors.background;
    const qreal cellWidth = m_cellWidth * row.scaleX;
    int runStart = 0;
    QColor runColor = rowBackground;
    auto flush = [&](int end) {
        if (end > runStart && runColor != rowBackground)
            p.fillRect(QRectF(padX + runStart * cellWidth, row.y, (end - runStart) * cellWidth, m_cellHeight),
                       runColor);
    };
    for (int c = 0; c < row.cols; ++c) {
        QColor fg, bg;
        // Unchanged colours continue the run: its colour is the last cell's.
        if (cellColors(row, c < row.cellCount ? row.cell(c) : Cell{}, c, fg, bg) && bg != runColor) {
            flush(c);
            runStart = c;
            runColor = bg;
        }
    }
    flush(row.cols);

    // The selection lies over the backgrounds.
    if (state.selection) {
        const auto [from, to] = state.selection->columnsOn(row.absLine, row.cols);
        if (to > from)
            p.fillRect(QRectF(padX + from * cellWidth, row.y, (to - from) * cellWidth, m_cellHeight),
                       colors.selection);
    }
}

bool TerminalPainter::paintText(QPainter& p, Row& row, const RowState& state) {
    // In runs of one colour and font that the main font can draw.
    TextRun run;
    bool rowBlinks = false;
    // Selected text reads on the selection.
    int selectedFrom = 0, selectedTo = 0;
    if (state.selection)
        std::tie(selectedFrom, selectedTo) = state.selection->columnsOn(row.absLine, row.cols);
    bool lastSelected = false;
    constexpr std::uint16_t kTextAttrs = CellAttr::Bold | CellAttr::Italic | CellAttr::UnderlineMask | CellAttr::Strike;
    constexpr std::uint16_t kLines = CellAttr::UnderlineMask | CellAttr::Strike | kLinked;
    for (int c = 0; c < row.cellCount; ++c) {
        const Cell& cell = row.cell(c);
        if (cell.isWideTail())
            continue;
        QColor fg, bg;
        const bool selected = c >= selectedFrom && c < selectedTo;
        const bool sameColors = !cellColors(row, cell, c, fg, bg) && selected == lastSelected;
        lastSelected = selected;
        if (selected)
            fg = selectedText(fg, bg);
        const std::uint16_t attrs = (cell.pen.attrs & kTextAttrs) | (cell.pen.link ? kLinked : 0) |
                                    (cell.pen.link && cell.pen.link == state.hoveredLink ? kHovered : 0);
        // Concealed text shows only its background, without its lines.
        if (cell.pen.attrs & CellAttr::Conceal) {
            flushRun(p, row, run);
            continue;
        }
        if (isBlankCell(cell) && !(attrs & kLines)) {
            if (run.cells > 0 && run.ascii && !(run.attrs & kLines) && asciiGlyphs(fontIndexOf(run.attrs)).complete)
                ++run.gapCells;
            else
                flushRun(p, row, run);
            continue;
        }
        if (run.gapCells > 0) {
            if (cell.ch > 0x20 && cell.ch < 0x7F && fg == run.fg && attrs == run.attrs &&
                c == run.col + run.units + run.gapCells) {
                run.cells += run.gapCells;
                run.units += run.gapCells;
                run.gapCells = 0;
            } else {
                flushRun(p, row, run);
            }
        }
        // Blinking text is left out in the off phase; its background stays.
        if (cell.pen.attrs & CellAttr::Blink) {
            rowBlinks = true;
            if (!state.textBlinkOn) {
                flushRun(p, row, run);
                continue;
            }
        }
        const int span = cell.isWide() ? 2 : 1;
        const QRectF cellRect(padX + c * m_cellWidth, row.y, span * m_cellWidth, m_cellHeight);
        // Lines and blocks are drawn to the cell's edges, to join the next.
        if (CellDrawing::draws(cell.ch)) {
            flushRun(p, row, run);
            CellDrawing::draw(p, cell.ch, cellRect, fg, m_lineWidth);
            paintDecorations(p, row, c, span, fg, attrs);
            continue;
        }
        const GlyphFit* fit = cell.ch < 0x7F ? nullptr : &glyphFit(row.screen, cell.ch, fontIndexOf(attrs), span);
        if (fit && fit->drawnHere) {
            flushRun(p, row, run);
            drawSymbol(p, cellRect, cell.ch, fg);
            paintDecorations(p, row, c, span, fg, attrs);
            continue;
        }
        if (fit && !fit->onGrid) {
            flushRun(p, row, run);
            c += paintOffGrid(p, row, c, *fit, fg, attrs) - span;
            continue;
        }
        // A cell that is in the run comes right before this one, so colours
        // unchanged since it are the run's.
        if (run.cells > 0 && ((!sameColors && fg != run.fg) || attrs != run.attrs || run.col + run.units != c))
            flushRun(p, row, run);
        if (run.cells == 0) {
            run.col = c;
            run.fg = fg;
            run.attrs = attrs;
        }
        ++run.cells;
        if (cell.ch == 0 || (cell.ch >= 0x20 && cell.ch < 0x7F)) {
            ++run.units;
        } else {
            run.units += cell.ch > 0xFFFF ? 2 : 1;
            run.ascii = false;
        }
    }
    flushRun(p, row, run);
    return rowBlinks;
}

void TerminalPainter::flushRun(QPainter& p, Row& row, TextRun& run) {
    run.gapCells = 0;
    if (run.cells == 0)
        return;
    const int fontIndex = fontIndexOf(run.attrs);
    const AsciiGlyphs& ascii = asciiGlyphs(fontIndex);
    const QPointF origin(padX + run.col * m_cellWidth, row.y + m_ascent);
    row.usePen(p, run.fg);
    if (run.ascii && ascii.complete) {
        // Each glyph at its cell: nothing to shape.
        m_runGlyphs.clear();
        m_runPositions.clear();
        for (int i = 0; i < run.cells; ++i) {
            const char32_t c = row.cell(run.col + i).ch;
            if (c == 0 || c == U' ')
                continue;
            m_runGlyphs.append(ascii.index[std::size_t(c - 0x20)]);
            m_runPositions.append(QPointF(qreal(i) * m_cellWidth, 0));
        }
        if (!m_runGlyphs.isEmpty()) {
            if (m_glyphRunFont != fontIndex) {
                m_glyphRun.setRawFont(ascii.font);
                m_glyphRunFont = fontIndex;
            }
            m_glyphRun.setGlyphIndexes(m_runGlyphs);
            m_glyphRun.setPositions(m_runPositions);
            p.drawGlyphRun(origin, m_glyphRun);
            // Leaves the lists unshared, to be filled again in place.
            m_glyphRun.setGlyphIndexes({});
            m_glyphRun.setPositions({});
        }
    } else {
        QString& text = m_run;
        text.resize(0); // keeps its storage
        for (int i = 0; i < run.cells; ++i) {
            const char32_t c = row.cell(run.col + i).ch;
            if (c == 0)
                text += QLatin1Char(' ');
            else if (c >= 0x20 && c < 0x7F)
                text += QChar(char16_t(c));
            else
                text += QString::fromUcs4(&c, 1);
        }
        p.setFont(m_fonts[fontIndex]);
        p.drawText(origin, text);
    }
    paintDecorations(p, row, run.col, int(run.units), run.fg, run.attrs);
    run.cells = 0;
    run.units = 0;
    run.ascii = true;
}

int TerminalPainter::paintOffGrid(QPainter& p, Row& row, int col, const GlyphFit& cellFit, const QColor& fg,
                                  std::uint16_t attrs) {
    const Cell& cell = row.cell(col);
    const int span = cell.isWide() ? 2 : 1;
    const GlyphFit* fit = &cellFit;
    QString text = row.screen.cellText(cell);
    // An emoji sequence (skin tone, joined emoji, flag) takes the cells of
    // its parts; it is drawn whole over all of them.
    int cells = span;
    if (fit->emoji) {
        int next = col + span;
        constexpr std::uint16_t kWidths = CellAttr::Wide | CellAttr::WideTail;
        auto sameLook = [&](const Pen& pen) {
            return pen.fg == cell.pen.fg && pen.bg == cell.pen.bg &&
                   (pen.attrs & ~kWidths) == (cell.pen.attrs & ~kWidths);
        };
        while (next < row.cellCount && sameLook(row.cell(next).pen)) {
            const QString more = row.screen.cellText(row.cell(next));
            if (!continuesEmoji(text, more))
                break;
            text += more;
            const int width = row.cell(next).isWide() ? 2 : 1;
            cells += width;
            next += width;
        }
        if (cells != span)
            fit = &sequenceFit(text, cells);
    }
    const QPointF centre(padX + (col + cells / 2.0) * m_cellWidth, row.y + m_ascent);
    p.setFont(fit->emoji ? emojiFont() : m_fonts[fontIndexOf(attrs)]);
    row.usePen(p, fg);
    if (fit->scale == 1) {
        p.drawText(QPointF(centre.x() - fit->centreX, centre.y()), text);
    } else {
        p.save();
        p.translate(centre.x(), centre.y() + fit->centreY);
        p.scale(fit->scale, fit->scale);
        p.drawText(QPointF(-fit->centreX, -fit->centreY), text);
        p.restore();
    }
    paintDecorations(p, row, col, cells, fg, attrs);
    return cells;
}

void TerminalPainter::paintDecorations(QPainter& p, const Row& row, int col, int count, const QColor& fg,
                                       std::uint16_t attrs) const {
    const int underline = (attrs & CellAttr::UnderlineMask) >> CellAttr::UnderlineShift;
    const bool strike = attrs & CellAttr::Strike;
    const bool linked = attrs & kLinked;
    if (!underline && !strike && !linked)
        return;
    const QFontMetricsF fm(m_fonts[0]);
    const qreal x = padX + col * m_cellWidth, w = count * m_cellWidth;
    const qreal uy = row.y + m_ascent + std::max<qreal>(1.0, fm.underlinePos());
    if (underline == 3 && !(attrs & kHovered)) {
        // A curl, a wave a cell long from each cell's left edge, so that
        // runs side by side join up; smoothed, a point thick, in the room a
        // double underline takes, clear of the text above it.
        const qreal half = m_cellWidth / 2, rise = 1.5, middle = uy + rise;
        QPainterPath wave(QPointF(x, middle));
        for (int i = 0; i < 2 * count; ++i) {
            const qreal from = x + i * half;
            // The control point twice as far out as the wave reaches.
            wave.quadTo(from + half / 2, middle + (i % 2 ? rise : -rise) * 2, from + half, middle);
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(fg, 1);
        pen.setCapStyle(Qt::FlatCap);
        p.strokePath(wave, pen);
        p.restore();
    } else if (underline || (attrs & kHovered)) {
        CellDrawing::fillRule(p, x, w, uy, underline == 2 ? 2 : 1, fg);
    } else if (linked) {
        // Linked text, underlined by nothing else, gets a dashed line in its
        // own colour: it reads as a link wherever the text reads. The dashes
        // keep to the grid's step, so runs of a link join up. The link a
        // Ctrl+click would open is underlined solid.
        constexpr qreal dash = 2;
        const qreal start = padX + std::floor((x - padX) / (2 * dash)) * (2 * dash);
        for (qreal from = start; from < x + w; from += 2 * dash) {
            const qreal left = std::max(from, x), right = std::min(from + dash, x + w);
            if (right > left)
                CellDrawing::fillRule(p, left, right - left, uy, 1, fg);
        }
    }
    if (strike)
        CellDrawing::fillRule(p, x, w, row.y + m_ascent - fm.strikeOutPos(), 1, fg);
}

void TerminalPainter::paintCursor(QPainter& p, const Row& row, const RowState& state) {
    // Only when it is not the solid block drawn under the text.
    const bool focused = state.focused;
    if (!row.cursorHere || row.solidCursor || !(state.cursorBlinkOn || !focused))
        return;
    const QRectF cellRect(padX + row.cursorCol * m_cellWidth, row.y, m_cellWidth, m_cellHeight);
    const TerminalScreen::CursorShape shape = row.screen.cursorShape();
    const Cell blank;
    const QColor caret =
        caretOn(penColors((row.cursorCol < row.cellCount ? row.cell(row.cursorCol) : blank).pen, row.screenReverse));
    if (!focused) {
        CellDrawing::frame(p, cellRect, caret);
    } else if (shape == TerminalScreen::CursorShape::Underline) {
        p.fillRect(QRectF(cellRect.left(), cellRect.bottom() - 2, cellRect.width(), 2), caret);
    } else if (shape == TerminalScreen::CursorShape::Bar) {
        p.fillRect(QRectF(cellRect.left(), cellRect.top(), 2, cellRect.height()), caret);
    }
}

} // namespace kestro
