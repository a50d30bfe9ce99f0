#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestro::CellDrawing {

// Whether `ch` is drawn from lines and areas fitted to its cell rather than
// from the font: box drawing (U+2500–U+257F), block elements
// (U+2580–U+259F), the powerline triangles (U+E0B0–U+E0B3 and the corner
// triangles U+E0B8–U+E0BF) and the corners ⎾ ⎿ (U+23BE, U+23BF). A font's
// glyphs for them stop short of the cell's edges; drawn so, boxes and bars
// join their neighbours with no gap at any size. The corners are few fonts'
// (often none installed has them), yet agents mark each tool's output with
// ⎿: drawn here it never shows as a missing glyph.
constexpr bool draws(char32_t ch) {
    return (ch >= 0x2500 && ch <= 0x259F) || (ch >= 0xE0B0 && ch <= 0xE0B3) ||
           (ch >= 0xE0B8 && ch <= 0xE0BF && ch % 2 == 0) || ch == 0x23BE || ch == 0x23BF;
}

// Draws `ch` (one that draws() answers true for) over `cell`, whose edges
// are rounded to whole pixels of the device painted on, in `color`; light
// lines `lineWidth` pixels thick at 1x (the device's nearest whole number
// of pixels to that at other ratios), heavy ones twice that.
void draw(QPainter& p, char32_t ch, const QRectF& cell, const QColor& color, int lineWidth);

// Fills `count` (one or two) lines across [x, x + width) whose top is at
// `y`, each a point thick and the second a line's width below the first,
// on whole pixels of the device and ending no lower than they would in
// points: each line the same whole number of device pixels thick wherever
// it falls (an underline, strike-through or a dash of one), where a point
// of 1.5 or 1.25 device pixels would leave it one pixel in one row and two
// in the next.
void fillRule(QPainter& p, qreal x, qreal width, qreal y, int count, const QColor& color);

// Draws a frame a point thick just inside `rect`, its sides the same whole
// number of device pixels thick (the outline of a cell).
void frame(QPainter& p, const QRectF& rect, const QColor& color);

} // namespace kestro::CellDrawing
