/*
 * Carries terminal output from file descriptors to the main thread through one buffer per
 * terminal. A detached thread sleeps in `run` until epoll reports output, `fill` moves it into the
 * channel's chunks, and `wake` signals an eventfd whose notifier runs `onWake` on the main thread.
 * That adds the channel's source to the ReadScheduler, after which the buffer is emptied with
 * `take` and `settle` decides whether a new announcement is needed. A channel's `reading` mutex
 * covers use of its fd and `lock` covers its buffer and flags; where both are held, `reading` is
 * taken first.
 */
#include "vt/PtyReader.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kestro {

namespace {
// What the thread reads of one terminal before it turns to the next.
constexpr std::size_t kStagingBytes = 16 * 1024;
} // namespace

PtyReader& PtyReader::shared() {
    // Never destroyed: its thread runs until the process ends.
    static auto* reader = new PtyReader;
    return *reader;
}

// The notifier belongs to the thread that constructs the reader, so the first call of `shared`
// must come from the main thread for `onWake` to run there. The detached thread uses `this`
// without end, so the object must never be deleted.
PtyReader::PtyReader() {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wakeFd < 0)
        qFatal("cannot watch the terminals' output: %s", std::strerror(errno));
    m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_wakeNotifier, &QSocketNotifier::activated, m_wakeNotifier, [this] { onWake(); });

    // Signals stay with the other threads: the reading thread starts with all blocked.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "kestro-pty");
        run();
    }).detach();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::shared_ptr<PtyReader::Channel> PtyReader::watch(int fd, ReadScheduler::Source* source, std::size_t capacity) {
    std::lock_guard registry(m_registryLock);
    // Ids count up from 1 and are not reused, so a late epoll event for a forgotten channel finds
    // nothing in the map, even if its fd number has been given out again. A capacity of 0 would
    // leave `fill` no room to read.
    auto channel = std::make_shared<Channel>(fd, ++m_lastId, source, std::max<std::size_t>(capacity, 1));
    m_channels.emplace(channel->id, channel);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = channel->id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        qCWarning(lcConsole) << "cannot watch a terminal's output:" << std::strerror(errno);
    return channel;
}

void PtyReader::forget(Channel& channel) {
    {
        std::lock_guard registry(m_registryLock);
        m_channels.erase(channel.id);
    }
    // Waits for a read of this channel under way.
    std::lock_guard reading(channel.reading);
    std::lock_guard guard(channel.lock);
    // A paused or ended channel has already been taken out of the epoll set by `fill`.
    if (!channel.forgotten && !channel.paused && !channel.ended)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, channel.fd, nullptr);
    channel.forgotten = true;
}

std::int64_t PtyReader::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PtyReader::Counts PtyReader::counts() const {
    return {m_waits.load(), m_reads.load(), m_bytes.load(), m_wakes.load(), m_bufferedByteNs.load(),
            m_longestBufferedNs.load()};
}

// The caller holds `lock`. With 60000 bytes in the last chunk, 10000 more are split: 5536 fill it
// up to 65536 and 4464 open a new one.
void PtyReader::Channel::append(const char* bytes, std::size_t length) {
    size += length;
    appended += length;
    while (length > 0) {
        if (chunks.empty() || chunks.back().end == kChunkBytes)
            chunks.push_back({std::make_unique_for_overwrite<char[]>(kChunkBytes), 0, 0});
        Chunk& last = chunks.back();
        const std::size_t n = std::min(length, kChunkBytes - last.end);
        std::memcpy(last.bytes.get() + last.end, bytes, n);
        last.end += n;
        bytes += n;
        length -= n;
    }
}

std::size_t PtyReader::take(Channel& channel, char* into, std::size_t size) {
    std::lock_guard guard(channel.lock);
    std::size_t taken = 0;
    while (taken < size && !channel.chunks.empty()) {
        Channel::Chunk& first = channel.chunks.front();
        const std::size_t n = std::min(size - taken, first.end - first.begin);
        std::memcpy(into + taken, first.bytes.get() + first.begin, n);
        first.begin += n;
        taken += n;
        // What is taken goes back to the heap.
        if (first.begin == first.end)
            channel.chunks.pop_front();
    }
    channel.size -= taken;
    channel.taken += taken;
    // How long what was taken waited; a read counts once all of it is taken.
    if (!channel.arrivals.empty() && channel.arrivals.front().end <= channel.taken) {
        // Say reads ended at stream positions 100 and 250 and the first 150 bytes are taken: the
        // first read is popped and adds 100 times its wait, the second stays until `taken` reaches
        // 250.
        const std::int64_t now = nowNs();
        std::uint64_t start = channel.taken - taken;
        while (!channel.arrivals.empty() && channel.arrivals.front().end <= channel.taken) {
            const Channel::Arrival arrival = channel.arrivals.front();
            channel.arrivals.pop_front();
            const auto waited = std::uint64_t(std::max<std::int64_t>(now - arrival.ns, 0));
            m_bufferedByteNs += (arrival.end - std::min(start, arrival.end)) * waited;
            start = arrival.end;
            // Load and store need not be one atomic step, as no other method writes this value and
            // `take` runs on the main thread.
            if (waited > m_longestBufferedNs.load(std::memory_order_relaxed))
                m_longestBufferedNs.store(waited, std::memory_order_relaxed);
        }
    }
    // With a capacity of 1048576, reading resumes at 524288 bytes or fewer; the gap avoids
    // changing the epoll set on every small take. Epoll is level-triggered here, so output that
    // piled up in the kernel during the pause is reported once the fd is added again.
    if (channel.paused && !channel.forgotten && channel.size <= channel.capacity / 2) {
        channel.paused = false;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = channel.id;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, channel.fd, &event);
    }
    return taken;
}

// Testing the size and clearing `announced` under one lock closes a gap: `fill` either appended
// before, and its bytes are seen here, or appends afterwards and announces them itself.
bool PtyReader::settle(Channel& channel) {
    std::lock_guard guard(channel.lock);
    if (channel.size > 0)
        return true;
    channel.announced = false;
    return false;
}

std::size_t PtyReader::buffered(Channel& channel) {
    std::lock_guard guard(channel.lock);
    return channel.size;
}

// Ignores the capacity and announces nothing, so the caller must see to it that the bytes are
// taken.
void PtyReader::keep(Channel& channel, const char* bytes, std::size_t length) {
    std::lock_guard guard(channel.lock);
    channel.append(bytes, length);
}

bool PtyReader::fill(Channel& channel, std::vector<char>& staging) {
    std::size_t room = 0;
    {
        std::lock_guard guard(channel.lock);
        if (channel.paused || channel.ended || channel.forgotten)
            return false;
        // With 1040000 of 1048576 bytes used, room is 8576; with an empty buffer the staging size
        // limits it.
        room = std::min(channel.capacity - std::min(channel.size, channel.capacity), staging.size());
    }
    std::size_t got = 0;
    bool end = false;
    while (got < room) {
        // `lock` is not held during the read, so the main thread can take meanwhile. That can only
        // shrink the buffer, so the room worked out above still suffices.
        const ssize_t n = ::read(channel.fd, staging.data() + got, room - got);
        if (n > 0) {
            got += std::size_t(n);
            m_reads.fetch_add(1, std::memory_order_relaxed);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // End of output: EIO once no process holds the terminal any more.
            end = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
    }
    m_bytes.fetch_add(got, std::memory_order_relaxed);
    std::lock_guard guard(channel.lock);
    channel.append(staging.data(), got);
    if (got > 0)
        channel.arrivals.push_back({channel.appended, nowNs()});
    // Left in the epoll set, a full or ended terminal would be reported again at once and the
    // thread would spin.
    if (end || channel.size >= channel.capacity) {
        (end ? channel.ended : channel.paused) = true;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, channel.fd, nullptr);
    }
    // An end without bytes is still announced, so that the source gets a turn.
    if ((got == 0 && !end) || channel.announced)
        return false;
    channel.announced = true;
    return true;
}

void PtyReader::run() {
    std::vector<char> staging(kStagingBytes);
    std::vector<std::shared_ptr<Channel>> batch, ready;
    epoll_event events[64];
    for (;;) {
        m_waits.fetch_add(1, std::memory_order_relaxed);
        const int n = ::epoll_wait(m_epoll, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qCCritical(lcConsole) << "terminal output can no longer be read:" << std::strerror(errno);
            return;
        }
        {
            // The shared pointers keep channels alive after the lock is released, so `forget` may
            // erase one while its batch is being read.
            std::lock_guard registry(m_registryLock);
            for (int i = 0; i < n; ++i) {
                const auto found = m_channels.find(events[i].data.u64);
                if (found != m_channels.end())
                    batch.push_back(found->second);
            }
        }
        for (const auto& channel : batch) {
            std::lock_guard reading(channel->reading);
            if (fill(*channel, staging))
                ready.push_back(channel);
        }
        batch.clear();
        if (ready.empty())
            continue;
        {
            std::lock_guard guard(m_readyLock);
            m_ready.insert(m_ready.end(), ready.begin(), ready.end());
        }
        ready.clear();
        wake();
    }
}

void PtyReader::wake() {
    // If a wake is already pending, `onWake` has yet to take the list and will find the new
    // entries, which were inserted before this call.
    if (m_wakePending.exchange(true))
        return;
    m_wakes.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PtyReader::onWake() {
    std::uint64_t count = 0;
    // Drained before the flag is cleared: the other way round, this read could swallow a newer
    // wake and leave the flag set, and no later wake would be written.
    while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    // Cleared before the list is taken: output announced from here on wakes again.
    m_wakePending.store(false);
    std::vector<std::shared_ptr<Channel>> ready;
    {
        std::lock_guard guard(m_readyLock);
        ready.swap(m_ready);
    }
    for (const auto& channel : ready) {
        // Set on this thread only; a channel forgotten meanwhile has no source any more.
        if (!channel->forgotten)
            ReadScheduler::shared().add(channel->source);
    }
}

} // namespace kestro
