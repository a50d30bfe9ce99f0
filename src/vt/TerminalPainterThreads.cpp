#include "vt/TerminalPainterThreads.h"

#include "vt/TerminalPainter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kestro::TerminalPainterThreads {

namespace {

using namespace std::chrono_literals;

// A thread with no band to paint for this long ends.
constexpr auto kIdle = 30s;
// Painters kept per thread, one for each view that painted lately; cheap,
// as the font engines they use are shared in the thread's font cache.
constexpr std::size_t kCopies = 64;

class Pool {
public:
    explicit Pool(int threads) {
        for (int i = 0; i < threads; ++i)
            m_workers.push_back(std::make_unique<Worker>(this));
    }
    ~Pool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto& worker : m_workers)
            worker->wait();
    }

    int capacity() const { return int(m_workers.size()) + 1; }

    void run(TerminalPainter& painter, int count, const std::function<void(int, TerminalPainter&)>& work) {
        // One job at a time.
        std::lock_guard running(m_running);
        {
            std::unique_lock lock(m_mutex);
            for (auto& worker : m_workers) {
                if (worker->alive)
                    continue;
                // Ended for want of work (or never started): start it again.
                lock.unlock();
                worker->wait();
                lock.lock();
                worker->alive = true;
                worker->start();
            }
            m_source = &painter;
            m_work = &work;
            m_count = count;
            m_next = 0;
            m_done = 0;
        }
        m_wake.notify_all();
        // The calling thread takes bands too.
        for (;;) {
            int band;
            {
                std::lock_guard lock(m_mutex);
                if (m_next >= m_count)
                    break;
                band = m_next++;
            }
            work(band, painter);
            finished();
        }
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_done == m_count; });
        m_work = nullptr;
        m_source = nullptr;
    }

private:
    class Worker : public QThread {
    public:
        explicit Worker(Pool* pool) : m_pool(pool) { setObjectName(QStringLiteral("terminal paint")); }
        bool alive = false; // guarded by the pool's mutex

    protected:
        void run() override {
            // Made and destroyed in this thread, before it ends.
            std::unordered_map<std::uint64_t, std::unique_ptr<TerminalPainter>> copies;
            for (;;) {
                const TerminalPainter* source = nullptr;
                const std::function<void(int, TerminalPainter&)>* work = nullptr;
                int band = -1;
                {
                    std::unique_lock lock(m_pool->m_mutex);
                    const bool woken = m_pool->m_wake.wait_for(
                        lock, kIdle, [&] { return m_pool->m_stopping || m_pool->m_next < m_pool->m_count; });
                    if (m_pool->m_stopping || !woken) {
                        alive = false;
                        return;
                    }
                    band = m_pool->m_next++;
                    source = m_pool->m_source;
                    work = m_pool->m_work;
                }
                auto it = copies.find(source->fontId());
                if (it == copies.end()) {
                    if (copies.size() >= kCopies)
                        copies.clear();
                    it = copies.emplace(source->fontId(), TerminalPainter::copyForThisThread(*source)).first;
                }
                it->second->colors = source->colors;
                (*work)(band, *it->second);
                m_pool->finished();
            }
        }

    private:
        Pool* m_pool;
    };

    void finished() {
        bool all;
        {
            std::lock_guard lock(m_mutex);
            all = ++m_done == m_count;
        }
        if (all)
            m_finished.notify_all();
    }

    std::mutex m_running;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopping = false;
    // The job being painted: bands m_next on are still to be taken.
    TerminalPainter* m_source = nullptr;
    const std::function<void(int, TerminalPainter&)>* m_work = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_done = 0;
};

Pool* g_pool = nullptr;

Pool& pool() {
    if (!g_pool) {
        // Two helpers at most: with more, the threads mostly wait for one
        // another (drawing text takes a lock of the application's font), and
        // a busy machine leaves a frame waiting for a late band.
        g_pool = new Pool(std::clamp(QThread::idealThreadCount() - 1, 0, 2));
        // Ended while the application's font machinery is still there.
        qAddPostRoutine([] {
            delete g_pool;
            g_pool = nullptr;
        });
    }
    return *g_pool;
}

} // namespace

int capacity() { return pool().capacity(); }

void run(TerminalPainter& painter, int count, const std::function<void(int, TerminalPainter&)>& work) {
    pool().run(painter, count, work);
}

} // namespace kestro::TerminalPainterThreads
