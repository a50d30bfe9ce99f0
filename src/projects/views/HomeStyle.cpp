/*
 * Supplies the shared drawing pieces of the home: white inks by opacity, fonts, the rounded panel,
 * the hover spring and text elision.
 */
#include "projects/views/HomeStyle.h"

#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/SpringValue.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

namespace kestro::HomeStyle {

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QColor primaryText() { return white(0.88); }
QColor secondaryText() { return white(0.58); }
QColor tertiaryText() { return white(0.5); }

QFont font(double pixels, QFont::Weight weight) { return FontSize::weighted(pixels, weight); }

void panel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCorners::path(rect, radius), fill);
    // A default-constructed QColor is invalid, so passing QColor() paints the fill alone.
    if (border.isValid() && border.alpha() > 0) {
        QPen pen(border);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so insetting by half its width keeps the whole border inside
        // `rect`; the radius shrinks by the same half to stay concentric with the fill.
        painter.drawPath(ContinuousCorners::path(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    painter.restore();
}

SpringValue* hoverSpring(QWidget* view) { return new SpringValue(view, 0.15, 1.0, 0); }

QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode) {
    return QFontMetricsF(font).elidedText(text, mode, width);
}

} // namespace kestro::HomeStyle
