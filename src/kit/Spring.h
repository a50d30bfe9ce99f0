#pragma once

#include <QEasingCurve>

class QVariantAnimation;

namespace kestro::Spring {

// A critically damped spring (damping fraction 1, no blend) of `response`
// seconds, played as an ordinary animation: it runs 1.5 × response, by when
// less than a thousandth of the way is left, along the spring's curve.
int durationMs(double response);
QEasingCurve curve();
// Sets an animation's duration and curve to the spring's.
void apply(QVariantAnimation& animation, double response);

} // namespace kestro::Spring
