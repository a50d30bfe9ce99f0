#include "vt/TerminalPainter.h"

#include "vt/TerminalPainterThreads.h"
#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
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
    const QColor red = QColor::fromRgb(TerminalScreen::paletteColor(1));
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

TEST(TerminalPainter, SelectionLiesOverTheBackgroundsOfItsColumns) {
    Painted t;
    t.screen.write(QByteArray("\x1b[?25l\r\n\x1b[42mgreen\x1b[0m"));
    TerminalSelection selection;
    selection.begin(t.screen, {1, 2}, TerminalSelection::Unit::character);
    selection.extend(t.screen, {1, 6});
    TerminalPainter::RowState state;
    state.selection = &selection;
    state.width = t.image.width();
    t.paint(1, state);
    const QColor bg = t.painter.colors.background;
    const QColor green = QColor::fromRgb(TerminalScreen::paletteColor(2));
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

// Many rows at once are painted in bands on several threads, straight into
// the image: every pixel must be as painting them row by row makes it, at
// any whole-number pixel ratio, offset and clip.
TEST(TerminalPainter, RowsPaintedInBandsLookAsPaintedRowByRow) {
    const int rows = 40, cols = 90;
    TerminalScreen screen(rows, cols);
    QByteArray bytes;
    unsigned seed = 7;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Stacked marks reach into the rows above and below.
    const char* words[] = {"lorem", "f(x)", "_j_", "[W]", "gyp", "\xe4\xb8\xad", "A\xcc\x81\xcc\x81\xcc\x81",
                           "g\xcc\xa7\xcc\xa8\xcc\xa7", "\xe2\x94\x80\xe2\x94\x90"};
    const char* pens[] = {"\x1b[0m", "\x1b[31m", "\x1b[1;33m", "\x1b[3;38;5;120m", "\x1b[0;44m", "\x1b[4;35m",
                          "\x1b[9m", "\x1b[7m", "\x1b[5;32m", "\x1b[2m"};
    for (int r = 0; r < rows; ++r) {
        bytes += "\x1b[" + QByteArray::number(r + 1) + ";1H";
        for (int used = 0; used < cols - 12; used += 7)
            bytes += QByteArray(pens[rnd(10)]) + words[rnd(9)] + " ";
    }
    bytes += "\x1b[0m\x1b[12;20H\x1b#6";
    screen.write(bytes);

    TerminalPainter painter;
    painter.colors.background = QColor(10, 20, 30);
    painter.colors.selection = QColor(0, 0, 255, 100);
    TerminalSelection selection;
    selection.begin(screen, {screen.historyBase() + 3, 5}, TerminalSelection::Unit::character);
    selection.extend(screen, {screen.historyBase() + 25, 30});
    const QSizeF cell = painter.cellSize();
    const QSize size(int(std::ceil(2 * TerminalPainter::padX + cols * cell.width())),
                     int(std::ceil(2 * TerminalPainter::padY + rows * cell.height())));
    TerminalPainter::RowState state;
    state.selection = &selection;
    state.focused = true;
    state.textBlinkOn = false;
    state.width = size.width();

    struct Case {
        const char* name;
        qreal ratio;
        QPoint offset;
        QRegion clip; // none when empty
        int first, last;
    };
    const QRegion twoParts = QRegion(0, 30, 300, 200) + QRegion(100, 240, size.width(), 300);
    const Case cases[] = {
        {"whole", 1, {}, {}, 0, rows - 1},
        {"twice the pixels", 2, {}, {}, 0, rows - 1},
        {"offset and clipped", 1, {3, 17}, twoParts, 1, 33},
        {"twice, offset and clipped", 2, {3, 17}, twoParts, 1, 33},
    };
    for (const Case& c : cases) {
        auto paint = [&](bool inBands, std::vector<char>& blinks) {
            QImage image(((size + QSize(c.offset.x(), c.offset.y())) * c.ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::red);
            QPainter p(&image);
            p.translate(c.offset);
            if (!c.clip.isEmpty())
                p.setClipRegion(c.clip);
            const QRegion area(0, 0, size.width(), size.height());
            int bands = 1;
            if (inBands) {
                bands = painter.paintRows(p, screen, c.first, c.last, area, state, blinks);
            } else {
                for (const QRect& r : area)
                    p.fillRect(r, painter.colors.background);
                for (int r = c.first; r <= c.last; ++r)
                    blinks[std::size_t(r)] = painter.paintRow(p, screen, r, state);
            }
            return std::make_pair(image, bands);
        };
        std::vector<char> blinksByRow(rows, 2), blinksInBands(rows, 2);
        const auto [byRow, one] = paint(false, blinksByRow);
        const auto [inBands, bands] = paint(true, blinksInBands);
        if (TerminalPainterThreads::capacity() > 1) {
            EXPECT_GT(bands, 1) << c.name;
        }
        EXPECT_EQ(inBands, byRow) << c.name;
        EXPECT_EQ(blinksInBands, blinksByRow) << c.name;
        EXPECT_NE(std::count(blinksInBands.begin(), blinksInBands.end(), 1), 0) << c.name;
    }

    // Too few rows for bands: painted here.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    std::vector<char> blinks(rows);
    EXPECT_EQ(painter.paintRows(p, screen, 0, 3, QRegion(image.rect()), state, blinks), 1);
}
