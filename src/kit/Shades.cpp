#include "kit/Shades.h"

#include "kit/WindowAppearance.h"

#include <QWidget>

namespace kestro::Shades {

namespace {
QColor faded(const QWidget* widget, double alpha) {
    QColor color = primary(widget);
    color.setAlphaF(alpha);
    return color;
}
} // namespace

QColor primary(const QWidget* widget) {
    return WindowAppearance::isDark(widget) ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}
QColor secondary(const QWidget* widget) { return faded(widget, 0.5); }
QColor tertiary(const QWidget* widget) { return faded(widget, 0.26); }
QColor quaternary(const QWidget* widget) { return faded(widget, 0.1); }
QColor quinary(const QWidget* widget) { return faded(widget, 0.05); }
QColor tint(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }
QColor textBackground(const QWidget* widget) {
    return WindowAppearance::isDark(widget) ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white);
}
QColor separator(const QWidget* widget) {
    return WindowAppearance::isDark(widget) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40);
}

} // namespace kestro::Shades
