#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace kestro {

// An endless, slow pulse: a value eased from 0 to 1 in `halfMs`, and back
// in as long, handed to `apply` about twenty times a second. A fade this
// slow looks the same at that rate as at the display's, and every step
// repaints through the window's whole widget tree: a mark pulsing at sixty
// steps a second for as long as an agent works costs a few percent of a
// core for nothing.
class PulseClock : public QObject {
    Q_OBJECT

public:
    PulseClock(int halfMs, QEasingCurve curve, std::function<void(double)> apply, QObject* parent);

    // Starts from 0; again while running, changes nothing.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // The eased value `elapsedMs` into a pulse of `halfMs` each way.
    static double valueAt(qint64 elapsedMs, int halfMs, const QEasingCurve& curve);

private:
    void step();

    int m_halfMs;
    QEasingCurve m_curve;
    std::function<void(double)> m_apply;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace kestro
