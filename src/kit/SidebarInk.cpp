#include "kit/SidebarInk.h"

#include "kit/ChromeScheme.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"

#include <QVariant>
#include <QWidget>

namespace kestro::SidebarInk {

namespace {
constexpr char kLightest[] = "kestroBackdropLightest";
constexpr char kDarkest[] = "kestroBackdropDarkest";
} // namespace

// `ink` over every part of the backdrop (with `layer` over it) at `ratio`.
QColor readable(const QWidget* view, const QColor& ink, const QColor& layer, double ratio) {
    const auto behind = backdrop(view);
    if (!behind)
        return ink;
    QColor reached = ink;
    for (const QColor& end : {behind->lightest, behind->darkest})
        reached = ColorMath::reaching(reached, ColorMath::over(layer, end), ratio);
    return reached;
}

bool reaches(const QWidget* view, const QColor& ink, const QColor& layer, double ratio) {
    const auto behind = backdrop(view);
    if (!behind)
        return true;
    for (const QColor& end : {behind->lightest, behind->darkest}) {
        const QColor under = ColorMath::over(layer, end);
        if (ColorMath::contrast(ColorMath::over(ink, under), under) < ratio)
            return false;
    }
    return true;
}

void setBackdrop(QWidget* view, std::optional<Backdrop> backdrop) {
    view->setProperty(kLightest, backdrop ? QVariant(backdrop->lightest) : QVariant());
    view->setProperty(kDarkest, backdrop ? QVariant(backdrop->darkest) : QVariant());
}

std::optional<Backdrop> backdrop(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant lightest = w->property(kLightest);
        if (lightest.isValid())
            return Backdrop{lightest.value<QColor>(), w->property(kDarkest).value<QColor>()};
    }
    return std::nullopt;
}

bool isDark(const QWidget* view) {
    if (const auto chrome = chromeScheme(view))
        return *chrome;
    return WindowAppearance::isDark(view);
}

QColor primary(bool dark) { return primaryInk(dark); }
QColor secondary(bool dark) { return secondaryInk(dark); }
QColor tertiary(bool dark) { return dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66); }

QColor secondary(const QWidget* view, const QColor& layer) {
    return readable(view, secondary(isDark(view)), layer, kTextContrast);
}
QColor tertiary(const QWidget* view, const QColor& layer) {
    return readable(view, tertiary(isDark(view)), layer, kMarkContrast);
}

} // namespace kestro::SidebarInk
