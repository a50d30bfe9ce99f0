/*
 * Runs a deferred callback once on a QTimer, behind the OneShotTimer interface, and lets go of the
 * callback as it fires or is stopped.
 */
#include "platform/OneShotTimer.h"

#include <QTimer>

namespace kestro {

namespace {

class EventLoopTimer final : public OneShotTimer {
public:
    EventLoopTimer() {
        m_timer.setSingleShot(true);
        // Qt's default coarse timer may be off by 5%, which is 50 ms on a delay of one second.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may restart or destroy the timer: take it first.
            std::function<void()> fire = std::move(m_fire);
            // A moved-from std::function holds an unspecified value, so it is emptied explicitly.
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.start(delay);
    }
    void stop() override {
        m_timer.stop();
        m_fire = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<OneShotTimer> OneShotTimer::create() { return std::make_unique<EventLoopTimer>(); }

} // namespace kestro
