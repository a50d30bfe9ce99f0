#include "kit/FontSize.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestro::FontSize {

namespace {

constexpr double kFallbackDpi = 96.0;

double primaryLogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0 ? dpi : kFallbackDpi;
}

} // namespace

double pointSize(double pixels, double logicalDpi) {
    if (logicalDpi <= 0)
        logicalDpi = kFallbackDpi;
    return pixels * 72.0 / logicalDpi;
}

void apply(QFont& font, double pixels) {
    if (pixels > 0)
        font.setPointSizeF(pointSize(pixels, primaryLogicalDpi()));
}

QFont sized(QFont font, double pixels) {
    apply(font, pixels);
    return font;
}

QFont weighted(double pixels, QFont::Weight weight, QFont base) {
    base.setWeight(weight);
    return sized(std::move(base), pixels);
}

} // namespace kestro::FontSize
