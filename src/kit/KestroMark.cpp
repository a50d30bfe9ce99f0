#include "kit/KestroMark.h"

#include "kit/Theme.h"
#include "shared/KestroGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

KestroMark::KestroMark(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void KestroMark::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void KestroMark::paint(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double w = std::min(rect.width(), rect.height());
    if (!(w > 0))
        return;
    const QRectF square(rect.center().x() - w / 2, rect.center().y() - w / 2, w, w);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(square, 0.24 * w, 0.24 * w);
    painter.fillPath(plate, color);
    const double glyphW = 0.66 * w;
    const double glyphH = glyphW * 46.0 / 66.0;
    const QRectF glyph(square.center().x() - glyphW / 2, square.center().y() - glyphH / 2, glyphW, glyphH);
    painter.fillPath(KestroGlyph().path(glyph), Theme::markInk(color));
    painter.restore();
}

void KestroMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_color);
}

} // namespace kestro
