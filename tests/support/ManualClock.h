#pragma once

// Time moved by hand for the timers a model makes through OneShotTimer, so a
// test drives delays without sleeping.
//
//   test::ManualClock clock;
//   Model model(clock.timers());
//   clock.advance(1500ms); // fires what fell due, in order

#include "platform/OneShotTimer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestro::test {

class ManualClock {
public:
    // `step`: how far time moves at most before due timers fire, so that
    // timers started by others firing fire in their own turn; none moves it
    // all at once.
    explicit ManualClock(std::optional<std::chrono::milliseconds> step = std::nullopt) : m_step(step) {}
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    class Timer final : public OneShotTimer {
    public:
        explicit Timer(ManualClock& clock) : m_clock(clock) { m_clock.m_timers.push_back(this); }
        ~Timer() override { std::erase(m_clock.m_timers, this); }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
            m_due = m_clock.now + delay;
            m_fire = std::move(fire);
        }
        void stop() override { m_fire = nullptr; }
        bool isActive() const override { return bool(m_fire); }
        void fireIfDue() {
            if (m_fire && m_clock.now >= m_due)
                std::exchange(m_fire, nullptr)();
        }

    private:
        ManualClock& m_clock;
        std::chrono::milliseconds m_due{0};
        std::function<void()> m_fire;
    };

    std::unique_ptr<Timer> timer() { return std::make_unique<Timer>(*this); }
    // Makes timers on this clock, for a model's timer factory.
    std::function<std::unique_ptr<OneShotTimer>()> timers() {
        return [this] { return std::unique_ptr<OneShotTimer>(timer()); };
    }

    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds step = m_step.value_or(by);
        std::chrono::milliseconds moved{0};
        do {
            const std::chrono::milliseconds next = std::min(step, by - moved);
            now += next;
            moved += next;
            for (Timer* timer : std::vector<Timer*>(m_timers))
                if (std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end())
                    timer->fireIfDue();
        } while (moved < by);
    }

    std::chrono::milliseconds now{0};

private:
    std::optional<std::chrono::milliseconds> m_step;
    std::vector<Timer*> m_timers;
};

} // namespace kestro::test
