#include "vt/CellPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRO_CELL_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRO_CELL_POOL_OFF 1
#endif
#endif

namespace kestro::CellPool {

#ifdef KESTRO_CELL_POOL_OFF

void* allocate(std::size_t bytes) { return ::operator new(bytes); }
void release(void* block, std::size_t) noexcept { ::operator delete(block); }
std::size_t bytesInUse() { return 0; }

#else

namespace {

// Blocks come in steps of this many bytes (eight cells); larger ones than
// kLargest from the general heap.
constexpr std::size_t kStep = 128;
constexpr std::size_t kLargest = 64 * 1024;
constexpr std::size_t kSizes = kLargest / kStep;
// Regions start on a huge page and hold a few of them.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kRegion = 4 * kHugePage;

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex lock;
    FreeBlock* free[kSizes] = {};
    char* next = nullptr;
    char* end = nullptr;
    std::size_t inUse = 0;
};

// Never destroyed: rows may be given back while the program exits.
Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

// A new region, aligned to a huge page; false when the system has no memory.
bool addRegion(Pool& p) {
    void* mapped = mmap(nullptr, kRegion + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto* start = static_cast<char*>(mapped);
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    if (char* tail = aligned + kRegion; tail < start + kRegion + kHugePage)
        munmap(tail, std::size_t(start + kRegion + kHugePage - tail));
    // A hint: without huge pages the region is used all the same.
    madvise(aligned, kRegion, MADV_HUGEPAGE);
    // What is left of the previous region is not wasted: it goes to the
    // free blocks, in the largest sizes that fit.
    while (p.end - p.next >= std::ptrdiff_t(kStep)) {
        const std::size_t size = std::min<std::size_t>(std::size_t(p.end - p.next) / kStep, kSizes);
        auto* block = reinterpret_cast<FreeBlock*>(p.next);
        block->next = p.free[size - 1];
        p.free[size - 1] = block;
        p.next += size * kStep;
    }
    p.next = aligned;
    p.end = aligned + kRegion;
    return true;
}

} // namespace

void* allocate(std::size_t bytes) {
    if (bytes > kLargest)
        return ::operator new(bytes);
    const std::size_t size = bytes == 0 ? 1 : (bytes + kStep - 1) / kStep;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    p.inUse += size * kStep;
    if (FreeBlock* block = p.free[size - 1]) {
        p.free[size - 1] = block->next;
        return block;
    }
    if (std::size_t(p.end - p.next) < size * kStep && !addRegion(p)) {
        p.inUse -= size * kStep;
        throw std::bad_alloc();
    }
    void* block = p.next;
    p.next += size * kStep;
    return block;
}

void release(void* block, std::size_t bytes) noexcept {
    if (!block)
        return;
    if (bytes > kLargest) {
        ::operator delete(block);
        return;
    }
    const std::size_t size = bytes == 0 ? 1 : (bytes + kStep - 1) / kStep;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    p.inUse -= size * kStep;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = p.free[size - 1];
    p.free[size - 1] = freed;
}

std::size_t bytesInUse() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return p.inUse;
}

#endif

} // namespace kestro::CellPool
