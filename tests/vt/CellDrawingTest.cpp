#include "vt/CellDrawing.h"
#include "vt/InkRuns.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Cells as the painter lays them out at 100 % and 200 % of a 10 pt font:
// widths of a fraction of a pixel, so that cell edges fall between pixels.
struct CellSize {
    qreal width;
    qreal height;
    int lineWidth;
};
constexpr CellSize kSizes[] = {{7.81, 18, 1}, {15.62, 35, 2}};

// Rows of characters drawn cell by cell, white on black, from (3.3, 2).
struct Drawn {
    CellSize size;
    QImage image;
    Drawn(const std::vector<std::u32string>& rows, const CellSize& cell) : size(cell) {
        const int cols = int(rows.front().size());
        image = QImage(int(std::ceil(cols * cell.width + 8)), int(std::ceil(double(rows.size()) * cell.height + 4)),
                       QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < cols; ++c)
                for (const char32_t ch : rows[r].substr(std::size_t(c), 1))
                    CellDrawing::draw(p, ch, cellRect(int(r), c), Qt::white, cell.lineWidth);
    }
    QRectF cellRect(int row, int col) const { return {3.3 + col * size.width, 2 + row * size.height, size.width, size.height}; }
    // The pixels of a cell, its edges rounded as drawn.
    QRect pixels(int row, int col) const {
        const QRectF r = cellRect(row, col);
        return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                     QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
    }
    bool ink(int x, int y) const { return qGray(image.pixel(x, y)) > 128; }
    // Which pixels of a column or a row of pixels, from `from` to `to`, have ink.
    std::string column(int x, int from, int to) const {
        std::string s;
        for (int y = from; y <= to; ++y)
            s += ink(x, y) ? '#' : '.';
        return s;
    }
    std::string row(int y, int from, int to) const {
        std::string s;
        for (int x = from; x <= to; ++x)
            s += ink(x, y) ? '#' : '.';
        return s;
    }
};

std::string hex(char32_t ch) { return "U+" + QString::number(uint(ch), 16).toUpper().toStdString(); }

} // namespace

// Each line that reaches an edge of its cell meets a plain light, heavy or
// double line in the next cell pixel for pixel: no gap, no step, at
// either size.
TEST(CellDrawing, LinesMeetTheirNeighboursPixelForPixel) {
    const std::u32string across = U"─━═", upDown = U"│┃║";
    for (const CellSize& size : kSizes) {
        for (char32_t ch = 0x2500; ch <= 0x2570; ++ch) {
            const std::string name = hex(ch) + " in cells " + std::to_string(size.width) + " wide";
            int edges = 0;
            for (int side = 0; side < 4; ++side) {
                // The character in the middle of three cells, in a row
                // (left and right) or a column (up and down).
                const bool horizontal = side == 0 || side == 2;
                bool met = false, reached = false;
                for (const char32_t line : horizontal ? across : upDown) {
                    const Drawn d = horizontal ? Drawn({{line, ch, line}}, size) : Drawn({{line}, {ch}, {line}}, size);
                    const QRect mid = horizontal ? d.pixels(0, 1) : d.pixels(1, 0);
                    std::string own, other;
                    if (side == 0) {
                        own = d.column(mid.left(), mid.top(), mid.bottom());
                        other = d.column(mid.left() - 1, mid.top(), mid.bottom());
                    } else if (side == 2) {
                        own = d.column(mid.right(), mid.top(), mid.bottom());
                        other = d.column(mid.right() + 1, mid.top(), mid.bottom());
                    } else if (side == 1) {
                        own = d.row(mid.top(), mid.left(), mid.right());
                        other = d.row(mid.top() - 1, mid.left(), mid.right());
                    } else {
                        own = d.row(mid.bottom(), mid.left(), mid.right());
                        other = d.row(mid.bottom() + 1, mid.left(), mid.right());
                    }
                    reached = own.find('#') != std::string::npos;
                    met = met || own == other;
                }
                if (reached) {
                    ++edges;
                    EXPECT_TRUE(met) << name << " side " << side;
                }
            }
            // Dashes may start a gap at the edge; every other line reaches one.
            const bool dashed = (ch >= 0x2504 && ch <= 0x250B) || (ch >= 0x254C && ch <= 0x254F);
            EXPECT_TRUE(dashed || edges > 0) << name;
        }
    }
}

// Blocks fill their share of the cell to its edges: halves, eighths and
// quarters that make a whole together cover the cell exactly, and full
// blocks side by side and row on row leave no seam.
TEST(CellDrawing, BlocksFillTheirCellsWithNoSeam) {
    const std::u32string wholes[] = {U"█", U"▀▄", U"▌▐", U"▔▇", U"▕▉", U"▖▗▘▝", U"▚▞", U"▙▝", U"▛▗", U"▜▖", U"▟▘"};
    for (const CellSize& size : kSizes) {
        for (const std::u32string& whole : wholes) {
            // The parts drawn over one another in each of a 2 × 3 grid of cells.
            Drawn d({{whole[0], whole[0], whole[0]}, {whole[0], whole[0], whole[0]}}, size);
            {
                QPainter p(&d.image);
                for (std::size_t i = 1; i < whole.size(); ++i)
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < 3; ++c)
                            CellDrawing::draw(p, whole[i], d.cellRect(r, c), Qt::white, size.lineWidth);
            }
            const QRect area = d.pixels(0, 0).united(d.pixels(1, 2));
            int gaps = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    gaps += d.ink(x, y) ? 0 : 1;
            EXPECT_EQ(gaps, 0) << QString::fromUcs4(whole.data(), qsizetype(whole.size())).toStdString() << " at "
                               << size.width;
            EXPECT_FALSE(d.ink(area.left() - 1, area.top())) << "nothing outside the cells";
            EXPECT_FALSE(d.ink(area.right() + 1, area.bottom())) << "nothing outside the cells";
        }
    }
}

// The powerline arrows span their cell's full height at its flat side and
// come to a point in the middle of the other.
TEST(CellDrawing, PowerlineArrowsSpanTheirCell) {
    for (const CellSize& size : kSizes) {
        const Drawn d({{U'\uE0B0', U'\uE0B2'}}, size);
        const QRect right = d.pixels(0, 0), left = d.pixels(0, 1);
        // (The corner pixels hold only a sliver of the point.)
        const std::string full(std::size_t(right.height() - 2), '#');
        EXPECT_EQ(d.column(right.left(), right.top() + 1, right.bottom() - 1), full);
        EXPECT_EQ(d.column(left.right(), left.top() + 1, left.bottom() - 1), full);
        EXPECT_TRUE(d.ink(right.right(), right.center().y()));
        EXPECT_FALSE(d.ink(right.right(), right.top()));
        EXPECT_TRUE(d.ink(left.left(), left.center().y()));
        EXPECT_FALSE(d.ink(left.left(), left.bottom()));
    }
}

// The corners ⎾ ⎿ are drawn, not left to fonts that rarely have them: a
// line down the middle that meets a │ above and below, turning right along
// the top or bottom edge to the cell's right edge.
TEST(CellDrawing, BracketCornersJoinTheLinesAroundThem) {
    for (const char32_t corner : {U'\u23BE', U'\u23BF'}) {
        ASSERT_TRUE(CellDrawing::draws(corner)) << hex(corner);
        const bool bottom = corner == U'\u23BF';
        for (const CellSize& size : kSizes) {
            const std::string name = hex(corner) + " in cells " + std::to_string(size.width) + " wide";
            const Drawn column({{U'│'}, {corner}, {U'│'}}, size);
            const QRect cell = column.pixels(1, 0);
            // Away from the turn the line is the │'s, to the edge it meets.
            const int plain = bottom ? cell.top() : cell.bottom();
            const std::string line = column.row(plain + (bottom ? -1 : 1), cell.left(), cell.right());
            EXPECT_EQ(column.row(plain, cell.left(), cell.right()), line) << name;
            EXPECT_EQ(column.row(cell.center().y(), cell.left(), cell.right()), line) << name;
            // The turn runs along its edge to the right edge, none to the left.
            const int edge = bottom ? cell.bottom() : cell.top(), other = bottom ? cell.top() : cell.bottom();
            EXPECT_TRUE(column.ink(cell.right(), edge)) << name;
            EXPECT_FALSE(column.ink(cell.right(), other)) << name;
            EXPECT_FALSE(column.ink(cell.left(), edge)) << name;
            EXPECT_FALSE(column.ink(cell.right(), cell.center().y())) << name;
        }
    }
}

// On a screen of 1.25, 1.5 or 2 device pixels to the point, a grid of ┼
// has lines of one width in every cell: each as many device pixels as the
// line is points thick, rounded, never one pixel here and two there; and
// each runs on through its neighbours with no gap.
TEST(CellDrawing, LinesKeepOneWidthAtFractionalPixelRatios) {
    constexpr int rows = 3, cols = 7;
    constexpr qreal cellWidth = 7.81, cellHeight = 17;
    for (const qreal ratio : {1.25, 1.5, 2.0}) {
        const std::string name = "at ratio " + std::to_string(ratio);
        QImage image(int(std::ceil((cols * cellWidth + 8) * ratio)), int(std::ceil((rows * cellHeight + 4) * ratio)),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    CellDrawing::draw(p, U'┼', QRectF(4 + c * cellWidth, 2 + r * cellHeight, cellWidth, cellHeight),
                                      Qt::white, 1);
        }
        const int expected = std::max(1, int(std::lround(ratio)));
        auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) > 128; };
        auto runs = [&](bool across, int at, int from, int to) { return inkRuns(image, across, at, from, to); };
        const int left = int(std::lround(4 * ratio)), right = int(std::lround((4 + cols * cellWidth) * ratio)) - 1;
        const int top = int(std::lround(2 * ratio)), bottom = int(std::lround((2 + rows * cellHeight) * ratio)) - 1;
        // Across each row a quarter of a cell down: the vertical lines.
        for (int r = 0; r < rows; ++r) {
            const int y = int((2 + (r + 0.25) * cellHeight) * ratio);
            const std::vector<int> widths = runs(true, y, left, right);
            EXPECT_EQ(widths, std::vector<int>(cols, expected)) << name << " row " << r;
        }
        // Down each column a quarter of a cell in: the horizontal lines.
        for (int c = 0; c < cols; ++c) {
            const int x = int((4 + (c + 0.25) * cellWidth) * ratio);
            const std::vector<int> widths = runs(false, x, top, bottom);
            EXPECT_EQ(widths, std::vector<int>(rows, expected)) << name << " column " << c;
        }
        // Each horizontal line runs unbroken from the first cell to the last.
        for (int r = 0; r < rows; ++r) {
            const int y = int((2 + (r + 0.5) * cellHeight) * ratio);
            int row = y;
            while (row > y - 3 && !ink(left, row))
                --row;
            EXPECT_EQ(runs(true, row, left, right), std::vector<int>{right - left + 1}) << name << " row " << r;
        }
    }
}
