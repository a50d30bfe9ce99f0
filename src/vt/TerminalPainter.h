#pragma once

#include "vt/TerminalCell.h"
#include "vt/TerminalPalette.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegion>
#include <QString>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace kestro {

class TerminalScreen;
class TerminalSelection;

// Draws a terminal's rows: backgrounds in runs of one colour, the
// selection over them, text in runs of one colour and font, box drawing and
// blocks fitted to their cells (CellDrawing), characters the font cannot
// fit in their cells each centred (and scaled down) in them,
// underlines, strike-through, the dashed underline of linked text,
// double-width and double-height lines, faint and blinking text, and the
// cursor. Needs a QPainter only (an image will do): no window, no widget.
//
//   TerminalPainter painter;
//   painter.setFont(font);
//   painter.colors.background = Qt::black;
//   QImage image(640, 320, QImage::Format_RGB32);
//   QPainter p(&image);
//   p.fillRect(image.rect(), painter.colors.background);
//   for (int row = 0; row < screen.rows(); ++row)
//       painter.paintRow(p, screen, row, {.width = 640});
class TerminalPainter {
public:
    // The space left and above the grid.
    static constexpr int padX = 4;
    static constexpr int padY = 2;

    struct Colors {
        QColor background{Qt::black};
        QColor foreground{Qt::white};
        QColor caret{Qt::white};
        QColor selection{128, 128, 128, 90};
        // The 16 standard colours; set them with the background
        // (TerminalPalette::forBackground) so that text stays readable.
        TerminalPalette::Colors palette = TerminalPalette::forBackground(Qt::black);
        // The 16 as cell backgrounds (TerminalPalette::groundsFor the
        // background and foreground): a light or dark form of each, by
        // whether the text on it is meant darker or lighter.
        TerminalPalette::Grounds grounds = TerminalPalette::groundsFor(Qt::black, Qt::white);
    };
    Colors colors;

    // How one row is drawn.
    struct RowState {
        int scrollOffset = 0; // lines scrolled back from the bottom
        const TerminalSelection* selection = nullptr;
        bool focused = false;       // the cursor is solid when focused, an outline when not
        bool cursorBlinkOn = true;  // the cursor in the shown phase of its blink
        bool textBlinkOn = true;    // blinking text in its shown phase
        qreal width = 0;            // of the area drawn in
        // A link (Pen::link) the pointer is over with Ctrl held, which a
        // click opens: its text is underlined solid rather than dashed.
        std::uint16_t hoveredLink = 0;
    };

    // In the system's fixed-pitch font unless given another.
    TerminalPainter();
    explicit TerminalPainter(const QFont& font);

    // Regular, bold, italic and bold italic are made from `font`.
    void setFont(const QFont& font);
    const QFont& font() const { return m_fonts[0]; }
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }

    // Paints row `viewRow` of the view (background, selection, text,
    // cursor) over a background of `colors.background` already drawn.
    // Answers whether the row holds blinking text.
    bool paintRow(QPainter& p, const TerminalScreen& screen, int viewRow, const RowState& state);

    // Fills `area` with the background (the foreground on a screen in
    // reverse video), then paints rows `first` to `last` of the view over it
    // as paintRow does, setting blinks[row] to its answer.
    void paintRows(QPainter& p, const TerminalScreen& screen, int first, int last, const QRegion& area,
                   const RowState& state, std::vector<char>& blinks);

    // A cell's colour: colours 0–15 from `colors.palette`, the others from
    // the 256-colour table, the default the foreground or background.
    QColor cellColor(CellColor color, bool foreground) const;

    // The text and background colours cells of `pen` are drawn in (on a
    // screen in reverse video when `screenReverse`): bold's bright colours,
    // reverse video, the standard colours' background forms, text in them
    // brought to 4.5:1 on a background of them, and faint text no fainter
    // than 3:1. Colours a program gave by value are drawn as given.
    struct PenColors {
        QColor text;
        QColor background;
    };
    PenColors penColors(const Pen& pen, bool screenReverse);
    // The colour selected text of colour `text` on `background` is drawn in:
    // brought to 4.5:1 on the selection laid over that background, whatever
    // colour the pane's theme or the desktop gives the selection.
    QColor selectedText(const QColor& text, const QColor& background);
    // The cursor's colour on a cell of these colours: the caret's where it
    // stands out at 3:1; where a program's background hides it, the cell's
    // text colour (the cell drawn reversed), else black or white ink.
    QColor caretOn(const PenColors& cell) const;

    // Whether `ch` is one of the simple symbols drawn as shapes where no
    // installed font has them: the media controls U+23F4–U+23FA (⏴⏵⏶⏷ ⏸⏹⏺,
    // programs' prompts show "⏵⏵").
    static bool drawsSymbol(char32_t ch);
    // Draws such a symbol in `cell`, filled with `ink`.
    static void drawSymbol(QPainter& p, const QRectF& cell, char32_t ch, const QColor& ink);

private:
    struct Row;
    struct TextRun;
    struct GlyphFit;
    // The layers of paintRow, bottom to top: backgrounds and the selection,
    // text with its decorations, the cursor (a solid block cursor is drawn
    // with the cells' colours, under the text).
    void paintBackgrounds(QPainter& p, Row& row, const RowState& state);
    // Answers whether the row holds blinking text.
    bool paintText(QPainter& p, Row& row, const RowState& state);
    void paintCursor(QPainter& p, const Row& row, const RowState& state);
    // Draws the run and empties it.
    void flushRun(QPainter& p, Row& row, TextRun& run);
    // Draws the character at `col`, which does not take its cells in the
    // font (with the rest of its emoji sequence); answers the cells drawn.
    int paintOffGrid(QPainter& p, Row& row, int col, const GlyphFit& fit, const QColor& fg, std::uint16_t attrs);
    // Underlines and strike-through over `count` cells from `col`.
    void paintDecorations(QPainter& p, const Row& row, int col, int count, const QColor& fg,
                          std::uint16_t attrs) const;
    // A cell's colours, the solid cursor's included; false when they are
    // those of the cell looked up before.
    bool cellColors(Row& row, const Cell& cell, int col, QColor& fg, QColor& bg);

    // Where a character is drawn when it does not take exactly its cells
    // in the font: its ink centred in its cells, scaled down when wider.
    // Emoji (with their skin tones, joined sequences and flags, each one
    // cluster) are shaped whole in the emoji font and scaled to fit their
    // cells.
    struct GlyphFit {
        bool onGrid = true; // drawn in a run of text
        bool drawnHere = false; // no font has it: drawn by drawSymbol
        bool emoji = false; // drawn in the colour emoji font
        qreal scale = 1;
        qreal centreX = 0; // the point of the glyph put in the middle of its cells,
        qreal centreY = 0; // from its origin on the baseline
    };
    const QFont& emojiFont();
    const GlyphFit& glyphFit(const TerminalScreen& screen, char32_t ch, int fontIndex, int span);
    // An emoji sequence spread over `span` cells (its parts' widths).
    const GlyphFit& sequenceFit(const QString& text, int span);
    // Centres (and scales) the ink of `text` in `span` cells.
    void placeInk(GlyphFit& fit, const QFontMetricsF& fm, const QString& text, int span) const;

    // The glyphs of printable ASCII in one of the fonts, looked up once:
    // runs of it are drawn from them straight onto the grid, without
    // shaping. `complete` is false when the font lacks one of them (such
    // runs are drawn as text, with the fallback fonts).
    struct AsciiGlyphs {
        bool looked = false;
        bool complete = false;
        QRawFont font;
        std::array<quint32, 0x7F - 0x20> index{};
    };
    const AsciiGlyphs& asciiGlyphs(int fontIndex);

    // Text colours brought to their contrast, by text, background and
    // whether faint: the search is the costly part of a pen's colours.
    std::unordered_map<std::uint64_t, QRgb> m_readableText;

    QFont m_fonts[4]; // regular, bold, italic, bold italic
    // The font the system picks for emoji, in colour, looked up when the
    // first emoji is drawn.
    std::optional<QFont> m_emojiFont;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    int m_lineWidth = 1; // of box-drawing lines
    // Per font and character (a cluster by its number, in the numbering of
    // m_clusterGeneration).
    std::unordered_map<std::uint64_t, GlyphFit> m_glyphFits;
    std::uint32_t m_clusterGeneration = 0;
    // Per emoji sequence: its cells and fit.
    std::unordered_map<QString, std::pair<int, GlyphFit>> m_sequenceFits;
    AsciiGlyphs m_ascii[4];
    // Reused between runs.
    QString m_run;
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
    QGlyphRun m_glyphRun;
    int m_glyphRunFont = -1; // the font m_glyphRun holds
};

} // namespace kestro
