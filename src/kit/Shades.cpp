#include "kit/Shades.h"

#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"

#include <QWidget>

namespace kestro::Shades {

namespace {
QColor faded(bool dark, double alpha) {
    QColor color = primary(dark);
    color.setAlphaF(float(alpha));
    return color;
}
bool dark(const QWidget* widget) { return WindowAppearance::isDark(widget); }
} // namespace

QColor primary(bool dark) { return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); }
QColor secondary(bool dark) { return faded(dark, 0.5); }
QColor tertiary(bool dark) { return faded(dark, 0.26); }
QColor quaternary(bool dark) { return faded(dark, 0.1); }
QColor quinary(bool dark) { return faded(dark, 0.05); }
QColor separator(bool dark) { return dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40); }

QColor primary(const QWidget* widget) { return primary(dark(widget)); }
QColor secondary(const QWidget* widget) { return secondary(dark(widget)); }
QColor tertiary(const QWidget* widget) { return tertiary(dark(widget)); }
QColor quaternary(const QWidget* widget) { return quaternary(dark(widget)); }
QColor quinary(const QWidget* widget) { return quinary(dark(widget)); }
QColor tint(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }
QColor textBackground(const QWidget* widget) { return textBackground(WindowAppearance::isDark(widget)); }
QColor textBackground(bool dark) { return dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white); }
QColor thinMark(const QColor& shade, const QColor& under) { return ColorMath::reaching(shade, under, 4.5); }
QColor separator(const QWidget* widget) { return separator(dark(widget)); }

} // namespace kestro::Shades
