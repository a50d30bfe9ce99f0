#include "kit/WindowAppearance.h"

#include "platform/Appearance.h"

#include <QVariant>
#include <QWidget>

namespace kestro::WindowAppearance {

namespace {

const char kWindowProperty[] = "kestroAppearanceDark";

} // namespace

bool isDark(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property(kWindowProperty);
        if (own.isValid())
            return own.toBool();
        if (w->isWindow())
            break;
    }
    return Appearance::shared().systemIsDark();
}

void setWindowAppearance(QWidget* window, std::optional<bool> dark) {
    if (!window)
        return;
    const QVariant before = window->property(kWindowProperty);
    const QVariant after = dark ? QVariant(*dark) : QVariant();
    if (before == after)
        return;
    window->setProperty(kWindowProperty, after);
    Appearance::shared().windowAppearanceChanged();
}

} // namespace kestro::WindowAppearance
