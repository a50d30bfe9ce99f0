#include "kit/TranslucentFill.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace kestro {

void fillTranslucent(QPainter& painter, const QRectF& area, const QColor& color) {
    const QPaintDevice* device = painter.device();
    const double ratio = device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
    const double band = 64.0 / ratio;
    for (double y = area.top(); y < area.bottom(); y += band)
        painter.fillRect(QRectF(area.left(), y, area.width(), std::min(band, area.bottom() - y)), color);
}

} // namespace kestro
