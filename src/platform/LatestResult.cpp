#include "platform/LatestResult.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kestro {

LatestResult::LatestResult() = default;

LatestResult::~LatestResult() = default;

void LatestResult::start(Background::Job job) {
    if (m_running) {
        m_stale = true;
        m_waiting = std::move(job);
        return;
    }
    launch(std::move(job));
}

void LatestResult::cancel() {
    m_stale = true;
    m_waiting.reset();
}

void LatestResult::wait() {
    if (m_running)
        m_running->waitForFinished();
}

void LatestResult::launch(Background::Job job) {
    m_stale = false;
    m_apply = std::move(job.apply);
    m_running = std::make_unique<QFutureWatcher<void>>();
    QObject::connect(m_running.get(), &QFutureWatcherBase::finished, m_running.get(), [this] { finished(); });
    m_running->setFuture(QtConcurrent::run(&Background::pool(), std::move(job.work)));
}

void LatestResult::finished() {
    // Called from the watcher's own signal: it goes once that is over.
    m_running.release()->deleteLater();
    std::function<void()> apply = std::exchange(m_apply, nullptr);
    if (m_stale) {
        if (m_waiting)
            launch(*std::exchange(m_waiting, std::nullopt));
        return;
    }
    // Last: applying may start another run, or end the owner and this.
    apply();
}

} // namespace kestro
