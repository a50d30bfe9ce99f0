#include "console/views/ConsoleColors.h"

#include "console/PaneTheme.h"
#include "kit/Theme.h"

#include <QWidget>

namespace kestro::ConsoleColors {

namespace {
QColor text(const QWidget* widget, double alpha) {
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(alpha);
    return c;
}
} // namespace

QColor primary(const QWidget* widget) { return text(widget, 0.88); }
QColor secondary(const QWidget* widget) { return text(widget, 0.55); }
QColor tertiary(const QWidget* widget) { return text(widget, 0.35); }
QColor quaternary(const QWidget* widget) { return text(widget, 0.10); }
QColor tint(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }

DynamicColor background(const PaneTheme& theme) {
    if (const auto own = theme.background)
        return {*own, *own};
    return Theme::Terminal::background();
}

} // namespace kestro::ConsoleColors
