#include "kit/Spring.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kestro::Spring {

namespace {

constexpr double kLength = 1.5; // the run, in responses

// x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / response, over t = p × 1.5
// responses; the last bit left at p = 1 is closed in one step.
qreal springProgress(qreal p) {
    if (p >= 1)
        return 1;
    const double wt = 2 * std::numbers::pi * kLength * p;
    return 1 - (1 + wt) * std::exp(-wt);
}

} // namespace

int durationMs(double response) { return int(std::lround(response * kLength * 1000)); }

QEasingCurve curve() {
    QEasingCurve c;
    c.setCustomType(springProgress);
    return c;
}

void apply(QVariantAnimation& animation, double response) {
    animation.setDuration(durationMs(response));
    animation.setEasingCurve(curve());
}

} // namespace kestro::Spring
