#include "kit/SidebarInk.h"

#include "kit/ChromeScheme.h"
#include "kit/WindowAppearance.h"

namespace kestro::SidebarInk {

bool isDark(const QWidget* view) {
    if (const auto chrome = chromeScheme(view))
        return *chrome;
    return WindowAppearance::isDark(view);
}

QColor primary(bool dark) { return primaryInk(dark); }
QColor secondary(bool dark) { return secondaryInk(dark); }
QColor tertiary(bool dark) { return dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66); }

} // namespace kestro::SidebarInk
