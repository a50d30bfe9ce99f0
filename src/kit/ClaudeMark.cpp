#include "kit/ClaudeMark.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kestro {

namespace ClaudeBurst {

QPainterPath path(const QRectF& rect) {
    static constexpr std::array<double, 12> lengths{1.0, 0.78, 0.92, 0.72, 0.98, 0.80,
                                                    0.90, 0.74, 1.0, 0.82, 0.88, 0.76};
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QPointF m = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    if (r <= 0)
        return path;
    const double a = 0.13 * r, b = 0.05 * r, c = 0.08 * r, d = 0.6 * b;
    for (int i = 0; i < 12; ++i) {
        const double theta = (i / 12.0) * 2 * std::numbers::pi - std::numbers::pi / 2;
        const double len = r * lengths[static_cast<std::size_t>(i)];
        const QPointF u(std::cos(theta), std::sin(theta));
        const QPointF n(std::sin(theta), -std::cos(theta));
        path.moveTo(m + c * u + a * n);
        path.lineTo(m + (len - b) * u + b * n);
        path.quadTo(m + (len + d) * u, m + (len - b) * u - b * n);
        path.lineTo(m + c * u - a * n);
        path.closeSubpath();
    }
    path.addEllipse(QRectF(m - QPointF(0.2 * r, 0.2 * r), QSizeF(0.4 * r, 0.4 * r)));
    return path;
}

} // namespace ClaudeBurst

ClaudeMark::ClaudeMark(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
}

QColor ClaudeMark::clay() {
    static const QColor clay = QColor::fromRgbF(217 / 255.0, 119 / 255.0, 87 / 255.0, 1.0);
    return clay;
}

void ClaudeMark::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ClaudeMark::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void ClaudeMark::paint(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(ClaudeBurst::path(square));
    painter.restore();
}

// Filled once per size, colour and pixel ratio, then copied: a long
// conversation shows the mark beside every reply, and filling the burst
// antialiased costs more than the rest of a short reply's paint.
void ClaudeMark::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const QString key = QStringLiteral("kestro-claude-mark:%1x%2:%3:%4")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(m_color.name(QColor::HexArgb))
                            .arg(ratio);
    QPixmap mark;
    if (!QPixmapCache::find(key, &mark)) {
        mark = QPixmap(pixels);
        mark.setDevicePixelRatio(ratio);
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(size())), m_color);
        painter.end();
        QPixmapCache::insert(key, mark);
    }
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, mark);
}

} // namespace kestro
