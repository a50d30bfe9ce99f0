#include "projects/views/HomeBackdrop.h"

#include "spaces/views/Grain.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

HomeBackdrop::HomeBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_grain = new GrainView(kGrainAmount, true, this);
    m_grain->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The ground darkens from top to bottom by a few steps of each channel: it
// is painted as the bands of one colour those steps make, each a plain
// fill, rather than as a gradient worked out for every pixel of the window.
void HomeBackdrop::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect() & rect();
    const double h = std::max(1, height());
    const auto rowColour = [h](int y) {
        const double t = (y + 0.5) / h;
        const auto channel = [t](int top, int bottom) { return int(std::lround(top + (bottom - top) * t)); };
        return QColor(channel(20, 14), channel(20, 14), channel(22, 16));
    };
    int start = dirty.top();
    QColor colour = rowColour(start);
    for (int y = start + 1; y <= dirty.bottom() + 1; ++y) {
        const QColor next = y <= dirty.bottom() ? rowColour(y) : QColor();
        if (next == colour)
            continue;
        p.fillRect(QRect(dirty.left(), start, dirty.width(), y - start), colour);
        start = y;
        colour = next;
    }
}

void HomeBackdrop::resizeEvent(QResizeEvent*) { m_grain->setGeometry(rect()); }

} // namespace kestro
