#include "vt/CellDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestro::CellDrawing {

namespace {

// The arms of each box-drawing character U+2500–U+257F from the middle of
// its cell to its edges: two bits each, left, up, right and down from the
// low bits; 0 none, 1 light, 2 heavy, 3 double. Dashed lines hold the arms
// they break up; arcs and diagonals have none.
constexpr std::uint8_t kBoxArms[128] = {
    0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x50, 0x60, 0x90, 0xA0,
    0x41, 0x42, 0x81, 0x82, 0x14, 0x24, 0x18, 0x28, 0x05, 0x06, 0x09, 0x0A, 0x54, 0x64, 0x58, 0x94,
    0x98, 0x68, 0xA4, 0xA8, 0x45, 0x46, 0x49, 0x85, 0x89, 0x4A, 0x86, 0x8A, 0x51, 0x52, 0x61, 0x62,
    0x91, 0x92, 0xA1, 0xA2, 0x15, 0x16, 0x25, 0x26, 0x19, 0x1A, 0x29, 0x2A, 0x55, 0x56, 0x65, 0x66,
    0x59, 0x95, 0x99, 0x5A, 0x69, 0x96, 0xA5, 0x6A, 0xA6, 0x9A, 0xA9, 0xAA, 0x11, 0x22, 0x44, 0x88,
    0x33, 0xCC, 0x70, 0xD0, 0xF0, 0x43, 0xC1, 0xC3, 0x34, 0x1C, 0x3C, 0x07, 0x0D, 0x0F, 0x74, 0xDC,
    0xFC, 0x47, 0xCD, 0xCF, 0x73, 0xD1, 0xF3, 0x37, 0x1D, 0x3F, 0x77, 0xDD, 0xFF, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x10, 0x40, 0x02, 0x08, 0x20, 0x80, 0x21, 0x84, 0x12, 0x48,
};
enum Arm { Left, Up, Right, Down };
constexpr int kDouble = 3;

// The quarters U+2596–U+259F fill: upper left 1, upper right 2, lower left
// 4, lower right 8.
constexpr std::uint8_t kQuadrants[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};

// A whole-pixel stretch of one axis, `hi` excluded.
struct Span {
    int lo = 0;
    int hi = 0;
    Span with(const Span& o) const { return {std::min(lo, o.lo), std::max(hi, o.hi)}; }
};

// The cell in whole device pixels and the widths of the lines drawn in it:
// `lightX` of the lines that run up and down, `lightY` of those across (the
// two differ on a double-width line).
struct Grid {
    int left, top, right, bottom;
    int lightX, lightY;

    static int width(int light, int weight) { return weight == 2 ? 2 * light : weight == kDouble ? 3 * light : light; }
    // A line `w` pixels wide centred across [from, to).
    static Span across(int w, int from, int to) {
        const int lo = from + (to - from - w) / 2;
        return {lo, lo + w};
    }
    Span columns(int weight) const { return across(width(lightX, weight), left, right); }
    Span rows(int weight) const { return across(width(lightY, weight), top, bottom); }
};

void fill(QPainter& p, const Span& x, const Span& y, const QColor& color) {
    if (x.hi > x.lo && y.hi > y.lo)
        p.fillRect(QRect(x.lo, y.lo, x.hi - x.lo, y.hi - y.lo), color);
}

// The lines of a box-drawing character from its arms. Each arm runs from
// its edge to the lines across it (or the middle), so corners close; the
// two lines of a double arm stop at the near or the far line of a double
// arm across, as a double corner, tee or cross needs.
void drawArms(QPainter& p, const Grid& g, std::uint8_t arms, const QColor& color) {
    int a[4];
    for (int i = 0; i < 4; ++i)
        a[i] = arms >> (2 * i) & 3;
    auto stretch = [&](int first, int second, int own, bool columns) {
        Span s;
        bool any = false;
        for (const int w : {first, second}) {
            if (w) {
                const Span t = columns ? g.columns(w) : g.rows(w);
                s = any ? s.with(t) : t;
                any = true;
            }
        }
        return any ? s : (columns ? g.columns(own) : g.rows(own));
    };
    // The double lines: columns near the left and right, rows near the
    // top and bottom.
    const Span doubleColumns = g.columns(kDouble), doubleRows = g.rows(kDouble);
    const Span leftLine{doubleColumns.lo, doubleColumns.lo + g.lightX};
    const Span rightLine{doubleColumns.hi - g.lightX, doubleColumns.hi};
    const Span topLine{doubleRows.lo, doubleRows.lo + g.lightY};
    const Span bottomLine{doubleRows.hi - g.lightY, doubleRows.hi};
    for (const Arm arm : {Left, Right, Up, Down}) {
        const int w = a[arm];
        if (!w)
            continue;
        const bool horizontal = arm == Left || arm == Right;
        // The lines across this arm (or the arm's own width in the middle).
        const Span reach = horizontal ? stretch(a[Up], a[Down], w, true) : stretch(a[Left], a[Right], w, false);
        if (w != kDouble) {
            if (arm == Left)
                fill(p, {g.left, reach.hi}, g.rows(w), color);
            else if (arm == Right)
                fill(p, {reach.lo, g.right}, g.rows(w), color);
            else if (arm == Up)
                fill(p, g.columns(w), {g.top, reach.hi}, color);
            else
                fill(p, g.columns(w), {reach.lo, g.bottom}, color);
            continue;
        }
        // Each of the two lines meets the double arm on its own side at
        // that arm's near line, else the one on the other side at its far
        // line, else whatever crosses the middle.
        if (horizontal) {
            const bool toLeft = arm == Left;
            for (const bool upper : {true, false}) {
                const int sameSide = upper ? a[Up] : a[Down];
                const int otherSide = upper ? a[Down] : a[Up];
                const Span& near = toLeft ? leftLine : rightLine;
                const Span& far = toLeft ? rightLine : leftLine;
                const Span stop = sameSide == kDouble ? near : otherSide == kDouble ? far : reach;
                const Span row = upper ? topLine : bottomLine;
                fill(p, toLeft ? Span{g.left, stop.hi} : Span{stop.lo, g.right}, row, color);
            }
        } else {
            const bool toTop = arm == Up;
            for (const bool leftSide : {true, false}) {
                const int sameSide = leftSide ? a[Left] : a[Right];
                const int otherSide = leftSide ? a[Right] : a[Left];
                const Span& near = toTop ? topLine : bottomLine;
                const Span& far = toTop ? bottomLine : topLine;
                const Span stop = sameSide == kDouble ? near : otherSide == kDouble ? far : reach;
                const Span column = leftSide ? leftLine : rightLine;
                fill(p, column, toTop ? Span{g.top, stop.hi} : Span{stop.lo, g.bottom}, color);
            }
        }
    }
}

// A dashed line broken into `count` dashes, the gaps split between the
// cell's two ends so that neighbouring cells keep the rhythm.
void drawDashes(QPainter& p, const Grid& g, std::uint8_t arms, int count, const QColor& color) {
    const bool horizontal = (arms & 0x33) != 0;
    const int weight = horizontal ? (arms & 3) : (arms >> 2 & 3);
    const int from = horizontal ? g.left : g.top;
    const int length = horizontal ? g.right - g.left : g.bottom - g.top;
    const int gap = std::max(1, length / (2 * count));
    for (int i = 0; i < count; ++i) {
        const Span dash{from + length * i / count + gap / 2, from + length * (i + 1) / count - (gap - gap / 2)};
        if (horizontal)
            fill(p, dash, g.rows(weight), color);
        else
            fill(p, g.columns(weight), dash, color);
    }
}

QPen linePen(const QColor& color, int width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A quarter circle joining the middle of one vertical edge-to-middle line
// and one horizontal one: `dx` +1 toward the right edge, `dy` +1 toward the
// bottom.
void drawArc(QPainter& p, const Grid& g, int dx, int dy, const QColor& color) {
    const Span column = g.columns(1), row = g.rows(1);
    const qreal cx = (column.lo + column.hi) / 2.0, cy = (row.lo + row.hi) / 2.0;
    const qreal xEdge = dx > 0 ? g.right : g.left, yEdge = dy > 0 ? g.bottom : g.top;
    const qreal r = std::min(std::abs(xEdge - cx), std::abs(yEdge - cy));
    // A cubic's handles for a quarter circle.
    constexpr qreal kHandle = 0.5523;
    QPainterPath path(QPointF(cx, yEdge));
    path.lineTo(cx, cy + dy * r);
    path.cubicTo(cx, cy + dy * r * (1 - kHandle), cx + dx * r * (1 - kHandle), cy, cx + dx * r, cy);
    path.lineTo(xEdge, cy);
    p.strokePath(path, linePen(color, std::min(g.lightX, g.lightY)));
}

// ⎾ (`bottom` false) and ⎿: a light vertical line down the middle of the
// cell, its foot (or head) turning right along the cell's edge.
void drawCorner(QPainter& p, const Grid& g, bool bottom, const QColor& color) {
    const Span column = g.columns(1);
    fill(p, column, {g.top, g.bottom}, color);
    const Span edge = bottom ? Span{g.bottom - g.lightY, g.bottom} : Span{g.top, g.top + g.lightY};
    fill(p, {column.lo, g.right}, edge, color);
}

void drawBlock(QPainter& p, const Grid& g, char32_t ch, const QColor& color) {
    const int w = g.right - g.left, h = g.bottom - g.top;
    const int midX = g.left + w / 2, midY = g.top + h / 2;
    auto eighths = [](int length, int n) { return std::max(1, int(std::lround(length * n / 8.0))); };
    const Span all{g.left, g.right}, tall{g.top, g.bottom};
    if (ch == 0x2580) {
        fill(p, all, {g.top, midY}, color);
    } else if (ch <= 0x2588) { // lower eighths to the full block
        fill(p, all, {g.bottom - eighths(h, int(ch - 0x2580)), g.bottom}, color);
    } else if (ch <= 0x258F) { // left seven eighths to one eighth
        fill(p, {g.left, g.left + eighths(w, int(0x2590 - ch))}, tall, color);
    } else if (ch == 0x2590) {
        fill(p, {midX, g.right}, tall, color);
    } else if (ch <= 0x2593) { // light, medium and dark shade
        QColor shade = color;
        shade.setAlphaF(float(ch - 0x2590) / 4);
        fill(p, all, tall, shade);
    } else if (ch == 0x2594) {
        fill(p, all, {g.top, g.top + eighths(h, 1)}, color);
    } else if (ch == 0x2595) {
        fill(p, {g.right - eighths(w, 1), g.right}, tall, color);
    } else {
        const int quarters = kQuadrants[ch - 0x2596];
        const Span columns[2] = {{g.left, midX}, {midX, g.right}};
        const Span rows[2] = {{g.top, midY}, {midY, g.bottom}};
        for (int q = 0; q < 4; ++q)
            if (quarters & (1 << q))
                fill(p, columns[q % 2], rows[q / 2], color);
    }
}

// The powerline arrows (filled and outlined, pointing right or left) and
// the corner triangles.
void drawTriangle(QPainter& p, const Grid& g, char32_t ch, const QColor& color) {
    const qreal l = g.left, t = g.top, r = g.right, b = g.bottom, mid = (t + b) / 2;
    QPolygonF shape;
    switch (ch) {
    case 0xE0B0:
    case 0xE0B1: shape << QPointF(l, t) << QPointF(r, mid) << QPointF(l, b); break;
    case 0xE0B2:
    case 0xE0B3: shape << QPointF(r, t) << QPointF(l, mid) << QPointF(r, b); break;
    case 0xE0B8: shape << QPointF(l, t) << QPointF(r, b) << QPointF(l, b); break;
    case 0xE0BA: shape << QPointF(r, t) << QPointF(r, b) << QPointF(l, b); break;
    case 0xE0BC: shape << QPointF(l, t) << QPointF(r, t) << QPointF(l, b); break;
    default: shape << QPointF(l, t) << QPointF(r, t) << QPointF(r, b); break;
    }
    if (ch == 0xE0B1 || ch == 0xE0B3) {
        QPainterPath path;
        path.addPolygon(shape);
        p.strokePath(path, linePen(color, std::min(g.lightX, g.lightY)));
        return;
    }
    QPainterPath path;
    path.addPolygon(shape);
    path.closeSubpath();
    p.fillPath(path, color);
}

void drawIn(QPainter& p, const Grid& g, char32_t ch, const QColor& color) {
    if (ch >= 0x2580 && ch <= 0x259F) {
        drawBlock(p, g, ch, color);
        return;
    }
    if (ch == 0x23BE || ch == 0x23BF) {
        drawCorner(p, g, ch == 0x23BF, color);
        return;
    }
    // Curves and slants are smoothed, and kept to their cell.
    const bool smooth = ch >= 0x256D;
    if (smooth) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipRect(QRect(g.left, g.top, g.right - g.left, g.bottom - g.top), Qt::IntersectClip);
    }
    if (ch >= 0xE0B0) {
        drawTriangle(p, g, ch, color);
    } else if (ch >= 0x256D && ch <= 0x2570) {
        const int dx = ch == 0x256D || ch == 0x2570 ? 1 : -1;
        const int dy = ch <= 0x256E ? 1 : -1;
        drawArc(p, g, dx, dy, color);
    } else if (ch >= 0x2571 && ch <= 0x2573) {
        // Diagonals run a little past the corners, so that they meet their
        // neighbours' at full width.
        const int light = std::min(g.lightX, g.lightY);
        const qreal over = light;
        const QLineF rising(g.right + over, g.top - over * (g.bottom - g.top) / (g.right - g.left), g.left - over,
                            g.bottom + over * (g.bottom - g.top) / (g.right - g.left));
        const QLineF falling(g.left - over, rising.y1(), g.right + over, rising.y2());
        p.setPen(linePen(color, light));
        if (ch != 0x2572)
            p.drawLine(rising);
        if (ch != 0x2571)
            p.drawLine(falling);
    } else {
        const std::uint8_t arms = kBoxArms[ch - 0x2500];
        const int dashes = ch >= 0x254C && ch <= 0x254F ? 2 : ch >= 0x2504 && ch <= 0x2507 ? 3 : ch >= 0x2508 && ch <= 0x250B ? 4 : 0;
        if (dashes)
            drawDashes(p, g, arms, dashes, color);
        else
            drawArms(p, g, arms, color);
    }
    if (smooth)
        p.restore();
}

// Runs `draw` with the painter in whole device pixels, given the map from
// the painter's points to them and the device's pixels per point across
// and down; where the painter turns or shears, in points as they are. Where
// points are pixels moved by whole pixels, as on most screens, the painter
// is left as it is.
template <typename Draw>
void inDevicePixels(QPainter& p, Draw&& draw) {
    const QTransform device = p.deviceTransform();
    const bool wholeShift = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
                            device.dy() == std::floor(device.dy());
    if (wholeShift || device.type() > QTransform::TxScale) {
        draw(QTransform(), 1.0, 1.0);
        return;
    }
    const QTransform world = p.worldTransform();
    p.setWorldTransform(device.inverted() * world);
    draw(device, std::abs(device.m11()), std::abs(device.m22()));
    p.setWorldTransform(world);
}

} // namespace

void draw(QPainter& p, char32_t ch, const QRectF& cell, const QColor& color, int lineWidth) {
    // Drawn in whole pixels of the device: on a screen of 1.5 or 1.25
    // device pixels to the point, lines and edges rounded in points would
    // fall between pixels and come out one pixel thick in one cell and two
    // in the next.
    inDevicePixels(p, [&](const QTransform& device, qreal scaleX, qreal scaleY) {
        const QRectF at = device.mapRect(cell);
        const int light = std::max(1, lineWidth);
        const Grid g{int(std::lround(at.left())), int(std::lround(at.top())), int(std::lround(at.right())),
                     int(std::lround(at.bottom())), std::max(1, int(std::lround(light * scaleX))),
                     std::max(1, int(std::lround(light * scaleY)))};
        if (g.right > g.left && g.bottom > g.top)
            drawIn(p, g, ch, color);
    });
}

void fillRule(QPainter& p, qreal x, qreal width, qreal y, int count, const QColor& color) {
    inDevicePixels(p, [&](const QTransform& device, qreal, qreal scaleY) {
        const QRectF at = device.mapRect(QRectF(x, y, width, 1));
        const int left = int(std::lround(at.left())), right = int(std::lround(at.right()));
        const int lines = std::clamp(count, 1, 2), thick = std::max(1, int(std::lround(scaleY)));
        // Never below where the lines end in points: under the text's
        // descent, the next row starts.
        const int top = std::min(int(std::lround(at.top())),
                                 int(std::lround(at.top() + (2 * lines - 1) * scaleY)) - (2 * lines - 1) * thick);
        if (right <= left)
            return;
        for (int i = 0; i < lines; ++i)
            p.fillRect(QRect(left, top + 2 * i * thick, right - left, thick), color);
    });
}

void frame(QPainter& p, const QRectF& rect, const QColor& color) {
    inDevicePixels(p, [&](const QTransform& device, qreal scaleX, qreal scaleY) {
        const QRectF at = device.mapRect(rect);
        const int left = int(std::lround(at.left())), right = int(std::lround(at.right()));
        const int top = int(std::lround(at.top())), bottom = int(std::lround(at.bottom()));
        const int across = std::max(1, int(std::lround(scaleX))), down = std::max(1, int(std::lround(scaleY)));
        if (right - left <= 2 * across || bottom - top <= 2 * down) {
            p.fillRect(QRect(left, top, right - left, bottom - top), color);
            return;
        }
        p.fillRect(QRect(left, top, right - left, down), color);
        p.fillRect(QRect(left, bottom - down, right - left, down), color);
        p.fillRect(QRect(left, top + down, across, bottom - top - 2 * down), color);
        p.fillRect(QRect(right - across, top + down, across, bottom - top - 2 * down), color);
    });
}

} // namespace kestro::CellDrawing
