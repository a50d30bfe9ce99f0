#include "platform/Background.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestro::Background {

QThreadPool& pool() {
    static QThreadPool* const shared = [] {
        auto* p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *shared;
}

void run(std::function<void()> work) { (void)QtConcurrent::run(&pool(), std::move(work)); }

void handBackFreeMemory() {
#ifdef __GLIBC__
    static std::atomic<bool> waiting{false};
    if (waiting.exchange(true))
        return;
    run([] {
        // Cleared first: memory freed while the walk runs asks for another.
        waiting = false;
        ::malloc_trim(0);
    });
#endif
}

void start(QObject* receiver, Job job) { start(pool(), receiver, std::move(job)); }

void start(QThreadPool& threads, QObject* receiver, Job job) {
    // The watcher lives with the receiver: it goes when the receiver does,
    // and then nothing of the job's end reaches the receiver.
    auto* watcher = new QFutureWatcher<void>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, apply = std::move(job.apply)] {
        watcher->deleteLater();
        apply();
    });
    watcher->setFuture(QtConcurrent::run(&threads, std::move(job.work)));
}

} // namespace kestro::Background
