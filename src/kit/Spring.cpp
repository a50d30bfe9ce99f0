#include "kit/Spring.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kestro::Spring {

namespace {

constexpr double kLength = 1.5; // the run, in responses

qreal critical(qreal p) { return position(p, 1); }

} // namespace

// With ω = 2π / response over t = p × 1.5 responses:
// critically damped, x(t) = 1 − (1 + ωt)·e^(−ωt); underdamped with ζ < 1,
// x(t) = 1 − e^(−ζωt)·(cos ω'd t + ζ/√(1−ζ²)·sin ω'd t) with ω'd = ω√(1−ζ²).
// The last bit left at p = 1 is closed in one step.
double position(double progress, double dampingFraction) {
    if (progress >= 1)
        return 1;
    if (progress <= 0)
        return 0;
    const double wt = 2 * std::numbers::pi * kLength * progress;
    if (dampingFraction >= 1)
        return 1 - (1 + wt) * std::exp(-wt);
    const double z = dampingFraction;
    const double root = std::sqrt(1 - z * z);
    return 1 - std::exp(-z * wt) * (std::cos(root * wt) + z / root * std::sin(root * wt));
}

int durationMs(double response) { return int(std::lround(response * kLength * 1000)); }

QEasingCurve curve() {
    QEasingCurve c;
    c.setCustomType(critical);
    return c;
}

void apply(QVariantAnimation& animation, double response) {
    animation.setDuration(durationMs(response));
    animation.setEasingCurve(curve());
}

} // namespace kestro::Spring
