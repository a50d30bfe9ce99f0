#include "kit/PulseClock.h"

#include <algorithm>

namespace kestro {

namespace {
constexpr int kStepMs = 50;
}

PulseClock::PulseClock(int halfMs, QEasingCurve curve, std::function<void(double)> apply, QObject* parent)
    : QObject(parent), m_halfMs(std::max(1, halfMs)), m_curve(std::move(curve)), m_apply(std::move(apply)) {
    m_timer.setInterval(kStepMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PulseClock::step);
}

void PulseClock::start() {
    if (m_timer.isActive())
        return;
    m_clock.start();
    m_timer.start();
    m_apply(0);
}

void PulseClock::stop() { m_timer.stop(); }

double PulseClock::valueAt(qint64 elapsedMs, int halfMs, const QEasingCurve& curve) {
    const qint64 period = 2 * qint64(halfMs);
    const double t = double(elapsedMs % period) / halfMs;
    return curve.valueForProgress(t <= 1 ? t : 2 - t);
}

void PulseClock::step() { m_apply(valueAt(m_clock.elapsed(), m_halfMs, m_curve)); }

} // namespace kestro
