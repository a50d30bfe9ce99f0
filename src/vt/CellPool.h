#pragma once

#include <cstddef>
#include <new>

namespace kestro {

// Storage for the cells of screen rows and scrollback lines.
//
// A flood of output fills a scrollback of thousands of lines with memory
// never touched before, and taking that a page at a time from the system
// costs more than interpreting the text. The pool takes its memory in large
// regions, backed by huge pages where the system offers them, and keeps the
// blocks given back for the next line of the same size. Memory given back
// stays in the pool. Safe from any thread.
//
// Builds with the address sanitizer take every block from the general heap,
// so that it still sees reads and writes past a row's end.
namespace CellPool {

void* allocate(std::size_t bytes);
void release(void* block, std::size_t bytes) noexcept;
// The bytes of the blocks handed out and not given back.
std::size_t bytesInUse();

} // namespace CellPool

// The allocator of cell vectors, drawing on the pool.
template <typename T>
struct CellAllocator {
    using value_type = T;

    CellAllocator() = default;
    template <typename U>
    constexpr CellAllocator(const CellAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(CellPool::allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { CellPool::release(block, n * sizeof(T)); }

    template <typename U>
    constexpr bool operator==(const CellAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace kestro
