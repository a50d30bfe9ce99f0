/*
 * Paints the tinted fill and border behind a highlighted row, and measures such a row from its
 * font's height and padding at a given `z`.
 */
#include "chat/views/ChatRowHighlight.h"

#include "chat/views/ChatStyle.h"
#include "kit/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

void chatRowHighlight(QPainter& painter, const QRectF& rect, bool highlighted, bool /*hovered*/, double radius,
                      const QColor& tint) {
    if (!highlighted)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.2F);
    QColor border = tint;
    border.setAlphaF(0.45F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    ContinuousCorners::draw(painter, rect, radius);
    // Drawn inside the edge: the 1-pixel line centred half a pixel in.
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the half-pixel inset to keep the two curves parallel; the floor
    // turns a radius of 0.3 into 0, not -0.2.
    ContinuousCorners::draw(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5));
    painter.restore();
}

QSize chatListRowSize(double width, double z) {
    const QFontMetricsF name(ChatStyle::font(13, z, QFont::Medium));
    // Rounded up so a fractional height is not cut: 25.6 becomes 26.
    return QSize(ChatStyle::pixels(width, z), static_cast<int>(std::ceil(name.height() + 2 * ChatStyle::length(5, z))));
}

} // namespace kestro
