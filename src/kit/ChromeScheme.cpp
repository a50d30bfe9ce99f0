#include "kit/ChromeScheme.h"

#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"

#include <QVariant>
#include <QWidget>

namespace kestro {

namespace {
constexpr char kChromeProperty[] = "kestroChromeDark";
constexpr char kWindowProperty[] = "kestroWindowDark";

std::optional<bool> lookUp(const QWidget* view, const char* name) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant v = w->property(name);
        if (v.isValid())
            return v.toBool();
    }
    return std::nullopt;
}
} // namespace

bool chromeIsDark(const QColor& frameColor) {
    const double l = frameColor.isValid() ? ColorMath::relativeLuminance(frameColor) : 0.0;
    const double white = 1.05 / (l + 0.05);
    const double ink = (l + 0.05) / 0.0622;
    // Light only when white contrasts strictly less; a tie stays dark.
    return !(white < ink);
}

std::optional<bool> chromeScheme(const QWidget* view) { return lookUp(view, kChromeProperty); }
std::optional<bool> windowColorScheme(const QWidget* view) { return lookUp(view, kWindowProperty); }

void setChromeScheme(QWidget* view, std::optional<bool> dark) {
    view->setProperty(kChromeProperty, dark ? QVariant(*dark) : QVariant());
    // The toolkit's own text and controls in the chrome take its scheme too.
    if (dark)
        WindowAppearance::setScheme(view, *dark);
    else
        view->setPalette(QPalette());
}

void setWindowColorScheme(QWidget* view, std::optional<bool> dark) {
    view->setProperty(kWindowProperty, dark ? QVariant(*dark) : QVariant());
}

QColor primaryInk(bool dark) { return dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 217); }
QColor secondaryInk(bool dark) { return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128); }

} // namespace kestro
