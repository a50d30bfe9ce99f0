#pragma once

#include <QEasingCurve>

class QVariantAnimation;

namespace kestro::Spring {

// A spring of `response` seconds played as an ordinary animation: it runs
// 1.5 × response, by when less than a thousandth of the way is left, along
// the spring's curve. Without a damping fraction it is critically damped
// (damping fraction 1, no blend).
int durationMs(double response);
QEasingCurve curve();
// Sets an animation's duration and curve to the critically damped spring's.
void apply(QVariantAnimation& animation, double response);

// How far along the way a spring with `dampingFraction` (0 < d ≤ 1) is at
// `progress` (0 to 1) of its run; an underdamped spring passes 1 a little
// before it settles.
double position(double progress, double dampingFraction = 1);

} // namespace kestro::Spring
