#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kestro {

// A deferred call that can be restarted and cancelled: the seam through which
// tests drive delays by hand instead of sleeping. The real one runs on the
// event loop of the thread that created it, on the monotonic clock.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;

    // Calls `fire` once after `delay`; a pending call is replaced.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    static std::unique_ptr<OneShotTimer> create();
};

} // namespace kestro
