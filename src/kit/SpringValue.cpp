/*
 * Walks a number towards its target and repaints the view at each change. setTarget() either jumps
 * or starts an animation whose time from 0 to 1 is turned into values and passed to step(), where
 * m_value is written. m_target is set before a step is taken, so a listener of valueChanged
 * already reads the new target.
 */
#include "kit/SpringValue.h"

#include "kit/Spring.h"
#include "platform/Appearance.h"

#include <QVariantAnimation>
#include <QWidget>

namespace kestro {

SpringValue::SpringValue(QWidget* view, double response, double dampingFraction, double initial)
    : QObject(view), m_view(view), m_response(response), m_damping(dampingFraction), m_value(initial),
      m_target(initial) {}

SpringValue::~SpringValue() = default;

bool SpringValue::isMoving() const {
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void SpringValue::step(double value) {
    if (value == m_value)
        return;
    m_value = value;
    if (m_view)
        m_view->update();
    Q_EMIT valueChanged(value);
}

void SpringValue::jumpTo(double value) {
    if (m_animation)
        m_animation->stop();
    m_target = value;
    step(value);
}

void SpringValue::setTarget(double target) {
    // Asking again for the target of a running move leaves it running, instead of restarting the
    // spring midway.
    if (target == m_target && (isMoving() || m_value == target))
        return;
    if (Appearance::shared().reduceMotion() || !m_view || !m_view->isVisible()) {
        jumpTo(target);
        return;
    }
    if (m_animation)
        m_animation->stop();
    m_target = target;
    // The animation runs its time from 0 to 1; the spring's curve, which
    // may overshoot, is applied here so any damping can be played.
    auto* run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(Spring::durationMs(m_response));
    // Copied, because step() changes m_value during the run: from 10 to 20, a position of 0.5
    // gives 15.
    const double from = m_value;
    const double damping = m_damping;
    connect(run, &QVariantAnimation::valueChanged, this, [this, from, target, damping](const QVariant& t) {
        step(from + (target - from) * Spring::position(t.toDouble(), damping));
    });
    connect(run, &QAbstractAnimation::finished, this, [this, target] { step(target); });
    // A QPointer, so it turns null when the stopped animation deletes itself.
    m_animation = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestro
