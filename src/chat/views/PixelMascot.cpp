#include "chat/views/PixelMascot.h"

#include "kit/ClaudeMark.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace kestro {

PixelMascot::PixelMascot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QPainterPath PixelMascot::path(const QRectF& rect) {
    const int columns = static_cast<int>(std::strlen(rows[0]));
    const int count = static_cast<int>(rows.size());
    const double cell = std::min(rect.width() / columns, rect.height() / count);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (cell <= 0)
        return path;
    const double x0 = rect.x() + (rect.width() - columns * cell) / 2;
    const double y0 = rect.y() + (rect.height() - count * cell) / 2;
    for (int r = 0; r < count; ++r)
        for (int k = 0; k < columns; ++k)
            if (rows[static_cast<std::size_t>(r)][k] == '#')
                path.addRect(QRectF(x0 + k * cell, y0 + r * cell, cell + 0.3, cell + 0.3));
    return path;
}

void PixelMascot::paint(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path(rect), ClaudeMark::clay());
    painter.restore();
}

void PixelMascot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect());
}

} // namespace kestro
