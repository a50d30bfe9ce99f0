#include "kit/NinePatch.h"

#include "kit/TranslucentFill.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestro {

NinePatch::NinePatch(int reach, int corner, Draw draw) : m_reach(reach), m_corner(corner), m_draw(std::move(draw)) {}

const QPixmap& NinePatch::tile(double scale) {
    if (m_tile.isNull() || m_tile.devicePixelRatio() != scale) {
        // The rectangle is one pixel wider and taller than its two corners:
        // that pixel's row and column are the sides.
        const int side = 2 * (m_reach + m_corner) + 1;
        const int pixels = int(std::ceil(side * scale));
        m_tile = QPixmap(pixels, pixels);
        m_tile.setDevicePixelRatio(scale);
        m_tile.fill(Qt::transparent);
        QPainter p(&m_tile);
        m_draw(p, QRectF(m_reach, m_reach, 2 * m_corner + 1, 2 * m_corner + 1));
    }
    return m_tile;
}

void NinePatch::paint(QPainter& painter, const QRect& rect, const QRegion& clip) {
    if (rect.width() <= 2 * m_corner || rect.height() <= 2 * m_corner) {
        painter.save();
        painter.setClipRegion(clip, Qt::IntersectClip);
        m_draw(painter, rect);
        painter.restore();
        return;
    }
    const QPaintDevice* device = painter.device();
    const double scale = device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
    const QPixmap& picture = tile(scale);
    const int a = m_reach + m_corner; // a corner piece's size
    const QRect outer = rect.adjusted(-m_reach, -m_reach, m_reach, m_reach);
    // Per axis: where the piece goes, how long it is, where its source
    // starts in the copy, and whether it is stretched from one pixel.
    struct Span {
        int at, length, source;
        bool stretched;
    };
    const auto spans = [a](int start, int length) {
        return std::array<Span, 3>{Span{start, a, 0, false}, Span{start + a, length - 2 * a, a, true},
                                   Span{start + length - a, a, a + 1, false}};
    };
    const auto columns = spans(outer.left(), outer.width());
    const auto rows = spans(outer.top(), outer.height());
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1)
                continue;
            const Span& x = columns[size_t(column)];
            const Span& y = rows[size_t(row)];
            const QRect target(x.at, y.at, x.length, y.length);
            for (const QRect& piece : clip & target) {
                const double sx = x.stretched ? x.source : x.source + (piece.left() - x.at);
                const double sy = y.stretched ? y.source : y.source + (piece.top() - y.at);
                const double sw = x.stretched ? 1 : piece.width();
                const double sh = y.stretched ? 1 : piece.height();
                drawTranslucentPixmap(painter, piece, picture,
                                      QRectF(sx * scale, sy * scale, sw * scale, sh * scale));
            }
        }
    }
}

} // namespace kestro
