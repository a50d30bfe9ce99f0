#pragma once

#include "vt/ReadScheduler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace kestro {

// Drains the output of every pseudo-terminal on one thread of its own (for
// as long as any terminal is open, so not a task of the shared background
// pool), so that a program writing fast never waits for the main thread to
// paint or parse: the kernel holds only some kilobytes between the two, and either
// side waiting for the other would make the time of a flood the sum of both
// sides' work instead of the larger of the two.
//
// The thread watches every master side at once (epoll) and moves what it
// reads into that terminal's own bounded buffer. A full buffer stops the
// reading of its terminal until the main thread has taken half of it, so the
// program writing it waits in the kernel as it would with no reader between.
// The main thread is woken once for any number of terminals with output
// waiting, and reads the buffers in the turns of the ReadScheduler.
// Everything but the reading thread's own work happens on the main thread.
class PtyReader {
public:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    class Channel;

    // The one the terminals share; its thread starts with the first watch.
    static PtyReader& shared();

    // Reads `fd` (non-blocking) until `forget`; `source` is added to the
    // shared ReadScheduler whenever output comes into an empty buffer.
    std::shared_ptr<Channel> watch(int fd, ReadScheduler::Source* source, std::size_t capacity = kBufferBytes);
    // Once this returns, the reading thread never touches the channel's fd
    // again (it may be closed) and its source is never added again. What is
    // buffered can still be taken.
    void forget(Channel& channel);

    // Copies at most `size` buffered bytes into `into`; their number.
    std::size_t take(Channel& channel, char* into, std::size_t size);
    // After a take: true while more is buffered; false once the buffer is
    // empty, and the next output that comes adds the source again.
    bool settle(Channel& channel);
    std::size_t buffered(Channel& channel);
    // Adds output read by the main thread (after `forget`) to the buffer.
    void keep(Channel& channel, const char* bytes, std::size_t length);

    // Counts since the start, for measuring the hand-off: the reading
    // thread's waits for output, its reads that brought some and the bytes
    // they brought, the times it woke the main thread, and how long bytes
    // stayed buffered until taken (summed over the bytes, and the longest).
    struct Counts {
        std::uint64_t waits = 0;
        std::uint64_t reads = 0;
        std::uint64_t bytes = 0;
        std::uint64_t wakes = 0;
        std::uint64_t bufferedByteNs = 0;
        std::uint64_t longestBufferedNs = 0;
    };
    Counts counts() const;

private:
    PtyReader();
    void run();
    // Reads what `channel` has waiting (as much as fits); true when the
    // main thread is to be told.
    bool fill(Channel& channel, std::vector<char>& staging);
    void wake();
    void onWake();

    static std::int64_t nowNs();

    int m_epoll = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_wakePending{false};
    QSocketNotifier* m_wakeNotifier = nullptr;

    // Guards the channels and the last id.
    std::mutex m_registryLock;
    std::unordered_map<std::uint64_t, std::shared_ptr<Channel>> m_channels;
    std::uint64_t m_lastId = 0;

    // Channels that got output since the main thread last looked.
    std::mutex m_readyLock;
    std::vector<std::shared_ptr<Channel>> m_ready;

    std::atomic<std::uint64_t> m_waits{0};
    std::atomic<std::uint64_t> m_reads{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_wakes{0};
    std::atomic<std::uint64_t> m_bufferedByteNs{0};
    std::atomic<std::uint64_t> m_longestBufferedNs{0};
};

class PtyReader::Channel {
public:
    Channel(int fd, std::uint64_t id, ReadScheduler::Source* source, std::size_t capacity)
        : fd(fd), id(id), source(source), capacity(capacity) {}

private:
    friend class PtyReader;
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    void append(const char* bytes, std::size_t length);

    const int fd;
    const std::uint64_t id;
    ReadScheduler::Source* const source;
    const std::size_t capacity;

    // Held while the reading thread reads the fd, and by `forget`.
    std::mutex reading;
    // Guards what follows (the reading thread and the main thread).
    std::mutex lock;
    std::deque<Chunk> chunks;
    std::size_t size = 0;
    // When each read's bytes came (the end of each read in the stream of
    // bytes appended), for the counts; and how many bytes were taken.
    struct Arrival {
        std::uint64_t end;
        std::int64_t ns;
    };
    std::deque<Arrival> arrivals;
    std::uint64_t appended = 0;
    std::uint64_t taken = 0;
    // The main thread has been told of output and not yet found the buffer empty.
    bool announced = false;
    // Not watched because the buffer is full; watched again once half of it is taken.
    bool paused = false;
    // The end of output was read: nothing is watched any more.
    bool ended = false;
    bool forgotten = false;
};

} // namespace kestro
