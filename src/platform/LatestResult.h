#pragma once

#include "platform/Background.h"

#include <memory>
#include <optional>

template <typename T>
class QFutureWatcher;

namespace kestro {

// Work off the main thread of which only the newest result counts: a text
// counted or tokenized again after each pause in typing, the file a preview
// shows. One run at a time goes on the background pool; a start while one
// runs drops that run's result and waits for it to end, and a later start
// replaces a waiting one, so a burst of starts costs at most two runs. The
// result is applied on the thread that owns this (the main thread); nothing
// is applied once this is gone. The owner keeps it as a member.
class LatestResult {
public:
    LatestResult();
    // Drops whatever runs or waits, without waiting for it.
    ~LatestResult();
    LatestResult(const LatestResult&) = delete;
    LatestResult& operator=(const LatestResult&) = delete;

    // Runs `work` on the pool, then `apply(result)` here, unless another
    // start or a cancel comes first.
    template <typename Work, typename Apply>
    void start(Work work, Apply apply) {
        start(Background::Job::of(std::move(work), std::move(apply)));
    }
    void start(Background::Job job);
    // Drops the result of the run going on and the run waiting, if any.
    void cancel();
    // True from a start until its result is applied or dropped.
    bool isBusy() const { return m_running != nullptr; }
    // Blocks until the run going on has ended (its result still comes
    // through the event loop, or is dropped, as it would be otherwise).
    void wait();

private:
    void launch(Background::Job job);
    void finished();

    std::unique_ptr<QFutureWatcher<void>> m_running;
    std::function<void()> m_apply;
    bool m_stale = false;
    std::optional<Background::Job> m_waiting;
};

} // namespace kestro
