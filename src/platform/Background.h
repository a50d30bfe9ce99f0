#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QThreadPool;

namespace kestro {

// The one way off the main thread for work that can block or take long
// (disk reads, git, decoding, tokenizing a large text): it runs on one pool
// of low-priority threads that the whole process shares, and its result is
// handed to a receiver on the receiver's own thread (the main thread), or
// dropped when the receiver is gone by then. Work gets copies of what it
// needs and touches no model. LatestResult builds "the newest result wins"
// on top of this.
//
// Threads that live as long as what they serve (the terminals' reader, the
// control server's connections, a chat's reader) are not work of this kind
// and keep threads of their own.
namespace Background {

// The shared pool. Nothing waits for it at exit, so quitting never waits
// for a slow read to time out.
QThreadPool& pool();

// Work and the step that takes its result on the receiver's thread, with
// the result passed between the two.
struct Job {
    std::function<void()> work;
    std::function<void()> apply;

    // `apply(work())`, split into the two halves.
    template <typename Work, typename Apply>
    static Job of(Work work, Apply apply) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            return Job{std::move(work), std::move(apply)};
        } else {
            auto result = std::make_shared<std::optional<Result>>();
            return Job{[result, work = std::move(work)]() mutable { result->emplace(work()); },
                       [result, apply = std::move(apply)]() mutable {
                           if (*result)
                               apply(std::move(**result));
                       }};
        }
    }
};

// Runs `work` on the pool and nothing after it.
void run(std::function<void()> work);

// Runs `work` on the pool, then `apply(result)` on the thread of `receiver`
// if the receiver still lives then.
void start(QObject* receiver, Job job);
template <typename Work, typename Apply>
void run(QObject* receiver, Work work, Apply apply) {
    start(receiver, Job::of(std::move(work), std::move(apply)));
}

// Hands the memory the heaps hold free back to the system, on the pool,
// once the work queued before it is done; calls while one waits join it.
// Large buffers freed on the pool's threads stay in those threads' heaps
// for their next use, so a burst of large decodes would leave the process
// hundreds of MB larger for good. The walk of the heaps is not free: call
// it after freeing something large.
void handBackFreeMemory();

// The same on threads of the caller's own: for work that can hang for good
// (a folder on a network mount gone away), which must never hold a thread
// the shared pool's other work waits for.
void start(QThreadPool& threads, QObject* receiver, Job job);

} // namespace Background
} // namespace kestro
