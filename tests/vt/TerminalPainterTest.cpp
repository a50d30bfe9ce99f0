#include "vt/TerminalPainter.h"

#include "platform/ColorMath.h"
#include "vt/InkRuns.h"
#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct Painted {
    TerminalScreen screen{3, 8};
    TerminalPainter painter;
    QImage image;

    Painted() {
        painter.colors.background = QColor(10, 20, 30);
        painter.colors.foreground = QColor(240, 240, 240);
        painter.colors.caret = QColor(0, 200, 0);
        painter.colors.selection = QColor(0, 0, 255, 128);
    }
    void paint(int row, const TerminalPainter::RowState& state) {
        const QSizeF cell = painter.cellSize();
        image = QImage(int(std::ceil(TerminalPainter::padX * 2 + 8 * cell.width())),
                       int(std::ceil(TerminalPainter::padY * 2 + 3 * cell.height())), QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), painter.colors.background);
        painter.paintRow(p, screen, row, state);
    }
    // Paints `row` with its columns `from` to `to` (excluded) selected.
    void paintSelected(int row, int from, int to) {
        TerminalSelection selection;
        selection.begin(screen, {row, from}, TerminalSelection::Unit::character);
        selection.extend(screen, {row, to});
        TerminalPainter::RowState state;
        state.selection = &selection;
        state.width = image.width();
        paint(row, state);
    }
    // The inside of a cell, a pixel in from its edges.
    QRect cell(int row, int col) const {
        const QSizeF size = painter.cellSize();
        const int left = int(std::ceil(TerminalPainter::padX + col * size.width())) + 1;
        const int top = int(std::ceil(TerminalPainter::padY + row * size.height())) + 1;
        const int right = int(std::floor(TerminalPainter::padX + (col + 1) * size.width())) - 2;
        const int bottom = int(std::floor(TerminalPainter::padY + (row + 1) * size.height())) - 2;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }
    // The cell's colour at its top left corner (where no glyph reaches).
    QColor corner(int row, int col) const { return image.pixelColor(cell(row, col).topLeft()); }
    bool hasInk(int row, int col, const QColor& background) const {
        const QRect r = cell(row, col);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    }
};

// The first row of `screen` as `painter` paints it on a dark background.
QImage paintedFirstRow(const TerminalScreen& screen, TerminalPainter& painter) {
    painter.colors.background = QColor(10, 20, 30);
    QImage image(int(std::ceil(TerminalPainter::padX * 2 + screen.cols() * painter.cellWidth())),
                 int(std::ceil(TerminalPainter::padY * 2 + painter.cellHeight())), QImage::Format_RGB32);
    image.fill(painter.colors.background);
    QPainter p(&image);
    TerminalPainter::RowState state;
    state.width = image.width();
    painter.paintRow(p, screen, 0, state);
    return image;
}

} // namespace

TEST(TerminalPainter, ARowIsPaintedCellByCell) {
    Painted t;
    // Row 0: red background under "AB", two blanks, "CD", the cursor at column 6.
    t.screen.write(QByteArray("\x1b[41mAB\x1b[0m  CD"));
    TerminalPainter::RowState state;
    state.focused = true;
    state.width = t.image.width();
    t.paint(0, state);
    const QColor bg = t.painter.colors.background;
    // Red behind text meant lighter than it: its dark form.
    const QColor red = t.painter.colors.grounds.dark[1];
    for (int c : {0, 1}) {
        EXPECT_EQ(t.corner(0, c), red) << c;
        EXPECT_TRUE(t.hasInk(0, c, red)) << c;
    }
    for (int c : {2, 3, 7})
        EXPECT_FALSE(t.hasInk(0, c, bg)) << c;
    for (int c : {4, 5}) {
        EXPECT_EQ(t.corner(0, c), bg) << c;
        EXPECT_TRUE(t.hasInk(0, c, bg)) << c;
    }
    EXPECT_EQ(t.corner(0, 6), t.painter.colors.caret) << "a solid cursor when focused";
    EXPECT_FALSE(t.hasInk(1, 0, bg)) << "nothing drawn outside the row";

    // Unfocused: the cursor is an outline, the cell inside it plain.
    state.focused = false;
    t.paint(0, state);
    EXPECT_EQ(t.corner(0, 6), bg);
    EXPECT_TRUE(t.hasInk(0, 6, bg) || t.image.pixelColor(t.cell(0, 6).topLeft() - QPoint(1, 1)) != bg);
}

// The cursor stands out on whatever background a program paints under it,
// the caret's own colour included.
TEST(TerminalPainter, TheCursorStandsOutOnAProgramsBackground) {
    const struct {
        const char* name;
        const char* pen;
        bool focused;
    } cases[] = {
        {"a block", "\x1b[48;2;0;200;0m", true},
        {"a block on text of the same colour", "\x1b[38;2;0;200;0m\x1b[48;2;0;200;0m", true},
        {"a block on light text", "\x1b[38;2;20;20;20m\x1b[48;2;0;200;0m", true},
        {"a bar", "\x1b[6 q\x1b[48;2;0;200;0m", true},
        {"an underline", "\x1b[4 q\x1b[48;2;0;200;0m", true},
        {"an outline", "\x1b[48;2;0;200;0m", false},
    };
    const QColor ground(0, 200, 0); // the caret's colour
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Painted t;
        // Blank cells of that background, the cursor on the third.
        t.screen.write(QByteArray(c.pen) + "      \r\x1b[2C");
        TerminalPainter::RowState state;
        state.focused = c.focused;
        state.width = t.image.width();
        t.paint(0, state);
        double most = 1;
        // The cell and the edges of its neighbours, within the row.
        const QSizeF size = t.painter.cellSize();
        const QRect r(QPoint(t.cell(0, 2).left() - 3, int(std::ceil(TerminalPainter::padY))),
                      QPoint(t.cell(0, 2).right() + 3, int(std::floor(TerminalPainter::padY + size.height())) - 1));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                most = std::max(most, ColorMath::contrast(t.image.pixelColor(x, y), ground));
        EXPECT_GE(most, 3.0);
        EXPECT_EQ(t.corner(0, 4), ground) << "the cells beside it keep their background";
    }
}

TEST(TerminalPainter, SelectionLiesOverTheBackgroundsOfItsColumns) {
    Painted t;
    t.screen.write(QByteArray("\x1b[?25l\r\n\x1b[42mgreen\x1b[0m"));
    t.paintSelected(1, 2, 6);
    const QColor bg = t.painter.colors.background;
    const QColor green = t.painter.colors.grounds.dark[2];
    EXPECT_EQ(t.corner(1, 0), green);
    EXPECT_EQ(t.corner(1, 1), green);
    const QColor selectedGreen = t.corner(1, 2);
    EXPECT_NE(selectedGreen, green);
    EXPECT_EQ(t.corner(1, 4), selectedGreen);
    const QColor selectedBlank = t.corner(1, 5);
    EXPECT_NE(selectedBlank, bg);
    EXPECT_GT(selectedBlank.blue(), bg.blue());
    EXPECT_EQ(t.corner(1, 6), bg) << "the end is excluded";
}

// Selected text reads on the selection, whatever colour a pane's theme or
// the desktop gives it; text outside it keeps its colour.
TEST(TerminalPainter, SelectedTextReadsOnTheSelection) {
    const struct {
        const char* name;
        QColor selection;
    } cases[] = {
        {"an accent laid over the pane", QColor(255, 149, 0, 89)},
        {"a desktop's opaque highlight", QColor(61, 174, 233)},
        {"a light highlight", QColor(255, 250, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Painted t;
        t.painter.colors.palette = TerminalPalette::forBackground(t.painter.colors.background);
        t.painter.colors.selection = c.selection;
        // Full blocks, so a cell's middle shows its text colour: palette
        // green, a colour given by value, the pane's text; the last unselected.
        t.screen.write(QByteArray("\x1b[?25l\x1b[32m\xe2\x96\x88\x1b[38;2;90;200;90m\xe2\x96\x88\x1b[0m\xe2\x96\x88"
                                  "\x1b[32m\xe2\x96\x88"));
        t.paintSelected(0, 0, 3);
        const QColor ground = QColor::fromRgb(
            ColorMath::blend(t.painter.colors.background, c.selection.toRgb(), c.selection.alphaF()).rgb());
        const auto middle = [&](int col) { return t.image.pixelColor(t.cell(0, col).center()); };
        for (int col : {0, 1, 2})
            EXPECT_GE(ColorMath::contrast(middle(col), ground), 4.5) << col << " " << middle(col).name().toStdString();
        EXPECT_EQ(middle(3), t.painter.colors.palette[2]) << "outside the selection";
    }
}

// Reverse video shows a cell's text colour as its background, where a
// corner shows it exactly.
TEST(TerminalPainter, BoldTakesTheBrightFormOfTheEightStandardColours) {
    Painted t;
    t.painter.colors.palette = TerminalPalette::forBackground(t.painter.colors.background);
    t.screen.write(QByteArray("\x1b[?25l\x1b[7;34mN\x1b[1mB\x1b[0;1;7;94mb\x1b[38;5;4mi\x1b[38;5;20mc\x1b[38;2;1;2;3mr"));
    TerminalPainter::RowState state;
    state.width = t.image.width();
    t.paint(0, state);
    const auto& palette = t.painter.colors.palette;
    EXPECT_EQ(t.corner(0, 0), palette[4]) << "normal blue";
    EXPECT_EQ(t.corner(0, 1), palette[12]) << "bold blue is bright blue";
    EXPECT_EQ(t.corner(0, 2), palette[12]) << "bold bright blue stays";
    EXPECT_EQ(t.corner(0, 3), palette[12]) << "bold blue by its 256-colour index";
    EXPECT_EQ(t.corner(0, 4), QColor::fromRgb(TerminalScreen::paletteColor(20))) << "the colour cube is kept";
    EXPECT_EQ(t.corner(0, 5), QColor(1, 2, 3)) << "direct colours are kept";
}

// Palette text on a palette background reads (ls: a folder others may
// write to, blue on green); colours given by value are drawn as given.
TEST(TerminalPainter, PaletteTextReadsOnAPaletteBackground) {
    Painted t;
    t.painter.colors.palette = TerminalPalette::forBackground(t.painter.colors.background);
    const auto& palette = t.painter.colors.palette;
    ASSERT_LT(ColorMath::contrast(palette[4], palette[2]), 4.5) << "the case shows nothing";
    t.screen.write(QByteArray("\x1b[?25l\x1b[34;42m\xe2\x96\x88\x1b[38;2;1;2;3;48;2;4;5;6m\xe2\x96\x88"));
    TerminalPainter::RowState state;
    state.width = t.image.width();
    t.paint(0, state);
    const auto middle = [&](int col) { return t.image.pixelColor(t.cell(0, col).center()); };
    EXPECT_GE(ColorMath::contrast(middle(0), palette[2]), 4.5) << middle(0).name().toStdString();
    EXPECT_EQ(middle(1), QColor(1, 2, 3));
}

TEST(TerminalPainter, BlinkingTextIsLeftOutInItsOffPhaseAndReported) {
    Painted t;
    t.screen.write(QByteArray("\x1b[?25l\x1b[5mBB\x1b[0m"));
    TerminalPainter::RowState state;
    state.width = t.image.width();
    const QColor bg = t.painter.colors.background;
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter p(&image);
    EXPECT_TRUE(t.painter.paintRow(p, t.screen, 0, state));
    EXPECT_FALSE(t.painter.paintRow(p, t.screen, 1, state));
    t.paint(0, state);
    EXPECT_TRUE(t.hasInk(0, 0, bg));
    state.textBlinkOn = false;
    t.paint(0, state);
    EXPECT_FALSE(t.hasInk(0, 0, bg));
}

// Text a program linked (OSC 8) is underlined with dashes in its own
// colour, blanks within the link too, in dark and light schemes alike; text
// beside it is drawn as without the link.
TEST(TerminalPainter, LinkedTextHasADashedUnderlineInItsColour) {
    const std::pair<QColor, QColor> schemes[] = {{QColor(10, 20, 30), QColor(240, 240, 240)},
                                                 {QColor(250, 250, 250), QColor(30, 30, 30)}};
    for (const auto& [background, foreground] : schemes) {
        Painted plain, linked;
        for (Painted* t : {&plain, &linked}) {
            t->painter.colors.background = background;
            t->painter.colors.foreground = foreground;
            t->painter.colors.palette = TerminalPalette::forBackground(background);
            t->painter.colors.grounds = TerminalPalette::groundsFor(background, foreground);
        }
        // Columns 0-3 linked ("ab" plain, a blank, a blue "c"); "de" after the link.
        plain.screen.write(QByteArray("\x1b[?25lab \x1b[34mc\x1b[0mde"));
        linked.screen.write(
            QByteArray("\x1b[?25l\x1b]8;;https://example.com\x1b\\ab \x1b[34mc\x1b[0m\x1b]8;;\x1b\\de"));
        TerminalPainter::RowState state;
        state.width = plain.image.width();
        plain.paint(0, state);
        linked.paint(0, state);

        // The pixels the link changes in each of its cells, all on one row
        // and in the text's colour.
        const qreal cellWidth = linked.painter.cellSize().width();
        const auto marksOfLink = [&] {
            std::vector<int> marks(4, 0);
            std::set<int> lineRows;
            for (int y = 0; y < linked.image.height(); ++y) {
                for (int x = 0; x < linked.image.width(); ++x) {
                    const QColor mark = linked.image.pixelColor(x, y);
                    if (mark == plain.image.pixelColor(x, y))
                        continue;
                    const int col = int((x - TerminalPainter::padX) / cellWidth);
                    if (col < 0 || col >= 4) {
                        ADD_FAILURE() << "only linked cells change: " << x << "," << y;
                        continue;
                    }
                    const Pen& pen = linked.screen.row(0).cells[std::size_t(col)].pen;
                    EXPECT_EQ(mark, linked.painter.penColors(pen, false).text) << x << "," << y;
                    EXPECT_GE(ColorMath::contrast(mark, background), 3.0);
                    ++marks[std::size_t(col)];
                    lineRows.insert(y);
                }
            }
            EXPECT_EQ(lineRows.size(), 1u) << "one thin line";
            for (int col = 0; col < 4; ++col)
                EXPECT_GT(marks[std::size_t(col)], 0) << col;
            return std::accumulate(marks.begin(), marks.end(), 0);
        };
        // Dashed: about half of the line is drawn.
        const int dashed = marksOfLink();
        EXPECT_LT(dashed, 4 * cellWidth * 0.75);
        EXPECT_GT(dashed, 4 * cellWidth * 0.25);

        // The link a Ctrl+click would open: a solid line.
        state.hoveredLink = linked.screen.row(0).cells[0].pen.link;
        linked.paint(0, state);
        EXPECT_GE(marksOfLink(), int(4 * cellWidth) - 1);
        // Text beside it is not the link.
        state.hoveredLink = std::uint16_t(state.hoveredLink + 1);
        linked.paint(0, state);
        EXPECT_EQ(marksOfLink(), dashed);
    }
}

TEST(TerminalPainter, ConcealedTextShowsNeitherGlyphNorLines) {
    const char* inputs[] = {"\x1b[8mAB", "\x1b[4;8mAB", "\x1b[9;8mAB", "\x1b[4:3;8mAB"};
    for (const char* input : inputs) {
        Painted t;
        t.screen.write(QByteArray("\x1b[?25l") + input);
        TerminalPainter::RowState state;
        t.paint(0, state);
        state.width = t.image.width();
        t.paint(0, state);
        const QColor bg = t.painter.colors.background;
        EXPECT_FALSE(t.hasInk(0, 0, bg)) << input;
        EXPECT_FALSE(t.hasInk(0, 1, bg)) << input;
    }
}

// Runs of ASCII are drawn from looked-up glyphs, not shaped: the row must
// look exactly as the text drawn by the painter's own text layout, in the
// regular and the bold font, and runs with other characters alike.
TEST(TerminalPainter, AsciiRunsLookAsShapedText) {
    struct Case {
        const char* input;
        QString text;
        bool bold;
    };
    const Case cases[] = {
        {"Hi, {x}~", QStringLiteral("Hi, {x}~"), false},
        {"\x1b[1mWg_|@#$%", QStringLiteral("Wg_|@#$%"), true},
        {"a\xc3\xa9" "b  c", QStringLiteral("a\u00e9b  c"), false},
    };
    for (const Case& c : cases) {
        Painted t;
        t.screen.write(QByteArray("\x1b[?25l") + c.input);
        TerminalPainter::RowState state;
        t.paint(0, state);
        state.width = t.image.width();
        t.paint(0, state);

        QImage expected(t.image.size(), t.image.format());
        QPainter p(&expected);
        p.fillRect(expected.rect(), t.painter.colors.background);
        QFont font = t.painter.font();
        font.setBold(c.bold);
        p.setFont(font);
        p.setPen(t.painter.colors.foreground);
        p.drawText(QPointF(TerminalPainter::padX, TerminalPainter::padY + QFontMetricsF(t.painter.font()).ascent()),
                   c.text);
        p.end();
        EXPECT_EQ(t.image, expected) << c.input;
    }
}

// Blank cells no longer end a run of one colour and font: a word after
// them joins it. The row must look as each word drawn by itself, and a
// word in another colour, font, line style or blink state stays its own.
TEST(TerminalPainter, WordsJoinAcrossBlanksAsIfDrawnOneByOne) {
    struct Segment {
        const char* sgr;
        const char* text;
        bool words; // drawn a word at a time in the reference (no lines over blanks)
    };
    const Segment segments[] = {
        {"\x1b[31m", "ab cd", true},   {"", "  ef", true},          {"\x1b[32m", " gh", true},
        {"\x1b[1;32m", " ij", true},   {"\x1b[0;4;32m", " k l", false}, {"\x1b[0;32m", " mn", true},
        {"\x1b[5m", " op", true},      {"\x1b[0;32m", " \xc3\xa9q r", true}, {"\x1b[3;32m", " st", true},
    };
    const int cols = 44;
    TerminalPainter painter;
    painter.colors.background = QColor(10, 20, 30);
    const QSizeF cell = painter.cellSize();
    const QSize size(int(std::ceil(2 * TerminalPainter::padX + cols * cell.width())),
                     int(std::ceil(2 * TerminalPainter::padY + cell.height())));
    TerminalPainter::RowState state;
    state.focused = true;
    state.width = size.width();
    // The cursor sits on a blank between two words of one colour.
    const QByteArray cursorAt = "\x1b[1;3H";
    for (const bool blinkOn : {true, false}) {
        state.textBlinkOn = blinkOn;
        QByteArray row;
        for (const Segment& s : segments)
            row += QByteArray(s.sgr) + s.text;
        QImage image(size, QImage::Format_RGB32);
        image.fill(painter.colors.background);
        {
            TerminalScreen screen(1, cols);
            screen.write(row + cursorAt);
            QPainter p(&image);
            painter.paintRow(p, screen, 0, state);
        }

        QImage expected(size, QImage::Format_RGB32);
        expected.fill(painter.colors.background);
        QPainter p(&expected);
        auto paintAlone = [&](const QByteArray& bytes) {
            TerminalScreen screen(1, cols);
            screen.write(bytes);
            painter.paintRow(p, screen, 0, state);
        };
        paintAlone(cursorAt);
        QByteArray pen;
        int col = 0;
        for (const Segment& s : segments) {
            pen += s.sgr;
            const QString text = QString::fromUtf8(s.text);
            const QStringList parts = s.words ? text.split(u' ') : QStringList{text};
            for (const QString& part : parts) {
                if (!part.trimmed().isEmpty())
                    paintAlone("\x1b[?25l\x1b[1;" + QByteArray::number(col + 1) + "H" + pen + part.toUtf8());
                col += int(part.size()) + (s.words ? 1 : 0);
            }
            if (s.words)
                --col;
        }
        p.end();
        EXPECT_EQ(image, expected) << "text blink on: " << blinkOn;
    }
}

// The media symbols of programs' prompts ("⏵⏵ accept edits on") show as
// their shapes, from a font that has them or drawn where none does, never
// as the boxes of a missing glyph: a right-pointing triangle is tall at its
// left and comes to a point at its right.
TEST(TerminalPainter, MediaSymbolsShowTheirShapes) {
    Painted t;
    t.screen.write(QByteArray("\xe2\x8f\xb5\xe2\x8f\xb5 x"));
    TerminalPainter::RowState state;
    state.width = t.image.width();
    t.paint(1, state); // the cursor's row stays out of the picture
    t.paint(0, state);
    const QColor bg = t.painter.colors.background;
    const auto inkHeight = [&](int x, const QRect& r) {
        int height = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            height += t.image.pixelColor(x, y) != bg ? 1 : 0;
        return height;
    };
    for (int c : {0, 1}) {
        const QRect r = t.cell(0, c);
        ASSERT_TRUE(t.hasInk(0, c, bg)) << c;
        int first = r.right(), last = r.left();
        for (int x = r.left(); x <= r.right(); ++x)
            if (inkHeight(x, r) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        EXPECT_GT(inkHeight(first, r), inkHeight(last, r) + 1) << "cell " << c;
    }

    // Where no font has them, each is drawn in its cell.
    for (char32_t ch = 0x23F4; ch <= 0x23FA; ++ch) {
        QImage cell(10, 20, QImage::Format_RGB32);
        cell.fill(Qt::black);
        QPainter p(&cell);
        TerminalPainter::drawSymbol(p, QRectF(0, 0, 10, 20), ch, Qt::white);
        p.end();
        EXPECT_TRUE(TerminalPainter::drawsSymbol(ch));
        int inked = 0;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                inked += QColor(cell.pixel(x, y)) != QColor(Qt::black) ? 1 : 0;
        EXPECT_GT(inked, 12) << std::hex << unsigned(ch);
        EXPECT_EQ(QColor(cell.pixel(0, 0)), QColor(Qt::black)) << std::hex << unsigned(ch);
    }
    EXPECT_FALSE(TerminalPainter::drawsSymbol(U'A'));
}

// Box lines and blocks reach their cells' edges: a box's sides run
// unbroken down the rows and its top and bottom across the columns, and
// the blocks inside leave no seam.
TEST(TerminalPainter, BoxesAndBlocksJoinAcrossCells) {
    TerminalScreen screen(3, 6);
    screen.write(QByteArray("\x1b[?25l\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae\r\n"
                            "\xe2\x94\x82\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x94\x82\r\n"
                            "\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf"));
    for (const qreal points : {10.0, 20.0}) {
        TerminalPainter painter;
        QFont font = painter.font();
        font.setPointSizeF(points);
        painter.setFont(font);
        painter.colors.background = Qt::black;
        painter.colors.foreground = Qt::white;
        const QSizeF cell = painter.cellSize();
        QImage image(int(std::ceil(TerminalPainter::padX * 2 + 6 * cell.width())),
                     int(std::ceil(TerminalPainter::padY * 2 + 3 * cell.height())), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            TerminalPainter::RowState state;
            state.width = image.width();
            for (int row = 0; row < 3; ++row)
                painter.paintRow(p, screen, row, state);
        }
        auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) > 128; };
        auto middleX = [&](int col) { return int(TerminalPainter::padX + (col + 0.5) * cell.width()); };
        auto middleY = [&](int row) { return int(TerminalPainter::padY + (row + 0.5) * cell.height()); };
        // The sides run down across both edges of the middle row, the top
        // and bottom across the edges of the four middle columns (the lines
        // are a pixel or two wide: any of the pixels around the middle).
        const int rowTop = int(TerminalPainter::padY + cell.height());
        const int rowBottom = int(TerminalPainter::padY + 2 * cell.height()) - 1;
        for (const int col : {0, 5}) {
            int x = middleX(col) - 2;
            while (x < middleX(col) + 2 && !ink(x, middleY(1)))
                ++x;
            for (int y = rowTop - 1; y <= rowBottom + 1; ++y)
                ASSERT_TRUE(ink(x, y)) << "side " << col << " at " << points << " pt, y " << y;
        }
        for (const int row : {0, 2}) {
            int y = middleY(row) - 2;
            while (y < middleY(row) + 2 && !ink(middleX(2), y))
                ++y;
            for (int x = int(TerminalPainter::padX + cell.width()) - 1; x <= int(TerminalPainter::padX + 5 * cell.width()) + 1; ++x)
                ASSERT_TRUE(ink(x, y)) << "row " << row << " at " << points << " pt, x " << x;
        }
        const int blockLeft = int(std::ceil(TerminalPainter::padX + cell.width()));
        const int blockRight = int(std::floor(TerminalPainter::padX + 5 * cell.width())) - 1;
        for (int y = rowTop; y <= rowBottom; ++y)
            for (int x = blockLeft; x <= blockRight; ++x)
                ASSERT_TRUE(ink(x, y)) << "block at " << points << " pt, " << x << "," << y;
    }
}

// On a screen of 1.25, 1.5 or 2 device pixels to the point, every row's
// underline, double underline and strike-through is as many whole device
// pixels thick as the others, and a curly underline is drawn as a wave.
TEST(TerminalPainter, LinesUnderTextKeepTheirWidthAtEveryPixelRatio) {
    constexpr int rows = 7;
    // Blanks, so that only the lines leave ink: single, double and curly
    // underlines and strike-through, in rows of each.
    const char* looks[] = {"\x1b[4m", "\x1b[21m", "\x1b[9m", "\x1b[4:3m"};
    for (const qreal ratio : {1.25, 1.5, 2.0}) {
        TerminalPainter painter;
        painter.colors.background = Qt::black;
        painter.colors.foreground = Qt::white;
        const QSizeF cell = painter.cellSize();
        for (const char* look : looks) {
            const std::string name = std::string(look + 2) + " at ratio " + std::to_string(ratio);
            TerminalScreen screen(rows, 4);
            QByteArray text("\x1b[?25l");
            for (int r = 0; r < rows; ++r)
                text += QByteArray(look) + "    \x1b[0m" + (r + 1 < rows ? "\r\n" : "");
            screen.write(text);
            QImage image(int(std::ceil((TerminalPainter::padX * 2 + 4 * cell.width()) * ratio)),
                         int(std::ceil((TerminalPainter::padY * 2 + rows * cell.height()) * ratio)),
                         QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            {
                QPainter p(&image);
                TerminalPainter::RowState state;
                state.width = 4 * cell.width();
                for (int row = 0; row < rows; ++row)
                    painter.paintRow(p, screen, row, state);
            }
            // The runs of ink down one column of device pixels in each row.
            auto runsIn = [&](int row, int x) {
                const int top = int(std::lround((TerminalPainter::padY + row * cell.height()) * ratio));
                const int bottom = int(std::lround((TerminalPainter::padY + (row + 1) * cell.height()) * ratio));
                return inkRuns(image, false, x, top, bottom - 1);
            };
            const int x = int((TerminalPainter::padX + 1.5 * cell.width()) * ratio);
            if (look == looks[3]) {
                // A wave: at one point of a cell it lies higher than at another.
                auto firstInk = [&](int column) {
                    const int top = int(std::lround((TerminalPainter::padY + 3 * cell.height()) * ratio));
                    int y = top;
                    while (y < image.height() && qGray(image.pixel(column, y)) <= 128)
                        ++y;
                    return y;
                };
                const int quarter = int((TerminalPainter::padX + 1.25 * cell.width()) * ratio);
                const int threeQuarters = int((TerminalPainter::padX + 1.75 * cell.width()) * ratio);
                EXPECT_GE(std::abs(firstInk(quarter) - firstInk(threeQuarters)), 2) << name;
                continue;
            }
            const int thick = std::max(1, int(std::lround(ratio)));
            const std::vector<int> expected(look == looks[1] ? 2 : 1, thick);
            for (int row = 0; row < rows; ++row)
                EXPECT_EQ(runsIn(row, x), expected) << name << " row " << row;
        }
    }
}

// An unfocused pane's cursor is an outline whose four sides are equally
// thick in whole device pixels wherever it stands, at every pixel ratio.
TEST(TerminalPainter, TheCursorOutlineKeepsOneWidthAtEveryPixelRatio) {
    for (const qreal ratio : {1.25, 1.5, 2.0}) {
        TerminalPainter painter;
        painter.colors.background = Qt::black;
        painter.colors.caret = Qt::white;
        const QSizeF cell = painter.cellSize();
        const int thick = std::max(1, int(std::lround(ratio)));
        for (int at = 0; at < 4; ++at) {
            const std::string name = "cell " + std::to_string(at) + " at ratio " + std::to_string(ratio);
            TerminalScreen screen(4, 4);
            screen.write(QByteArray("\x1b[") + QByteArray::number(at + 1) + ';' + QByteArray::number(at + 1) + 'H');
            QImage image(int(std::ceil((TerminalPainter::padX * 2 + 4 * cell.width()) * ratio)),
                         int(std::ceil((TerminalPainter::padY * 2 + 4 * cell.height()) * ratio)),
                         QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            {
                QPainter p(&image);
                TerminalPainter::RowState state;
                state.focused = false;
                state.width = 4 * cell.width();
                painter.paintRow(p, screen, at, state);
            }
            auto runs = [&](bool across, int line) {
                return inkRuns(image, across, line, 0, (across ? image.width() : image.height()) - 1);
            };
            const int middleX = int((TerminalPainter::padX + (at + 0.5) * cell.width()) * ratio);
            const int middleY = int((TerminalPainter::padY + (at + 0.5) * cell.height()) * ratio);
            EXPECT_EQ(runs(true, middleY), std::vector<int>(2, thick)) << name << ": left and right";
            EXPECT_EQ(runs(false, middleX), std::vector<int>(2, thick)) << name << ": top and bottom";
        }
    }
}

// A pane's cell follows its font each time it changes, back and forth, and
// is the font's own: panes share what was measured only for the same font.
TEST(TerminalPainter, TheCellFollowsEachFont) {
    const auto fontOf = [](int pixels) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(pixels);
        return font;
    };
    TerminalPainter painter;
    std::vector<QSizeF> cells;
    for (const int pixels : {13, 32, 13}) {
        painter.setFont(fontOf(pixels));
        const QFontMetricsF fm(painter.font());
        EXPECT_DOUBLE_EQ(painter.cellWidth(), fm.horizontalAdvance(QLatin1Char('M'))) << pixels << " px";
        EXPECT_DOUBLE_EQ(painter.cellHeight(), std::ceil(fm.height())) << pixels << " px";
        cells.push_back(painter.cellSize());
    }
    EXPECT_GT(cells[1].width(), cells[0].width());
    EXPECT_EQ(cells[2], cells[0]);
    TerminalPainter other;
    other.setFont(fontOf(32));
    EXPECT_EQ(other.cellSize(), cells[1]);
}

// Emoji are drawn in colour, and a skin tone, a joined family or a flag
// (each a sequence over the cells of its parts, as the C library counts
// them) as one picture as large as a lone emoji, not as its parts.
TEST(TerminalPainter, EmojiAreWholeColourPictures) {
    struct Ink {
        int colourful = 0;
        int width = 0;
        int height = 0;
    };
    auto drawn = [](const char* utf8, int pixels = 0) {
        TerminalScreen screen(1, 12);
        screen.write(QByteArray("\x1b[?25l") + utf8);
        TerminalPainter painter;
        if (pixels > 0) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPixelSize(pixels);
            painter.setFont(font);
        }
        const QImage image = paintedFirstRow(screen, painter);
        Ink ink;
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == painter.colors.background)
                    continue;
                box = box.united(QRect(x, y, 1, 1));
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80)
                    ++ink.colourful;
            }
        }
        ink.width = box.width();
        ink.height = box.height();
        return ink;
    };
    const Ink lone = drawn("\xf0\x9f\x98\x80"); // grinning face
    ASSERT_GT(lone.colourful, 10);
    // The picture's box as wide as its two cells (the emoji font's pictures
    // are narrower at the text's size; the picture leaves a margin in its
    // box) and no taller than a row, at any size.
    for (const int pixels : {13, 32}) {
        TerminalPainter sizes;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(pixels);
        sizes.setFont(font);
        const Ink face = drawn("\xf0\x9f\x98\x80", pixels);
        EXPECT_GE(face.width, 0.85 * 2 * sizes.cellWidth()) << pixels << " px";
        EXPECT_LE(face.width, int(std::ceil(2 * sizes.cellWidth())) + 1) << pixels << " px";
        EXPECT_LE(face.height, int(sizes.cellHeight()) + 1) << pixels << " px";
    }
    const char* sequences[] = {
        "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",                                         // thumbs up, medium skin tone
        "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88",             // rainbow flag
        "\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x92\xbb",             // woman technologist, skin tone
        "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",                                         // flag of France
    };
    for (const char* sequence : sequences) {
        const Ink ink = drawn(sequence);
        EXPECT_GT(ink.colourful, 10) << sequence;
        EXPECT_GE(ink.height, lone.height / 2) << sequence;
        EXPECT_LE(ink.width, lone.width * 3 / 2) << sequence;
    }
    // A family is one picture too (in grey, in some fonts).
    const Ink family = drawn("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    EXPECT_GE(family.height, lone.height / 2);
    EXPECT_LE(family.width, lone.width * 3 / 2);
    // Two flag letters apart are two letters.
    EXPECT_GT(drawn("\xf0\x9f\x87\xab  \xf0\x9f\x87\xb7").width, lone.width * 3 / 2);
    // A character shown as text unless asked otherwise, asked (one cell).
    EXPECT_GT(drawn("\xe2\x9d\xa4\xef\xb8\x8f").colourful, 10) << "red heart, as emoji";
}

TEST(TerminalPainter, ClustersNumberedAnewDrawAsWhatTheyAreNow) {
    // A screen that makes room for new clusters numbers those it keeps
    // anew: a number drawn before may stand for another cluster now.
    TerminalScreen screen(4, 12, 0);
    TerminalPainter painter;
    screen.write("\x1b[?25le\xcc\x81"); // e and a mark
    paintedFirstRow(screen, painter);
    // A heart as an emoji (U+2764 U+FE0F) takes its cell, and more clusters
    // than a screen numbers pass below it.
    screen.write("\r\xe2\x9d\xa4\xef\xb8\x8f\x1b[3;4r\x1b[4;1H");
    QByteArray flood;
    for (int n = 0; n < 70'000; ++n)
        flood += (QString(QChar(u'a' + n % 26)) + QChar(char16_t(0x300 + n / 26 % 112)) +
                  QChar(char16_t(0x300 + n / 26 / 112 % 112)) + "\r\n")
                     .toUtf8();
    screen.write(flood);
    ASSERT_NE(screen.clusterGeneration(), 0u);

    TerminalPainter fresh;
    EXPECT_EQ(paintedFirstRow(screen, painter), paintedFirstRow(screen, fresh));
}
