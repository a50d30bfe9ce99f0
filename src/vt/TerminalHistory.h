#pragma once

#include "vt/TerminalCell.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace kestro {

// The scrollback: lines that left the top of the primary buffer, oldest
// first, at most `limit` of them. A ring of slots: once full, the newest
// line takes the slot of the oldest and reuses its cell storage, so a
// flood of output scrolls without allocating or freeing per line.
class TerminalHistory {
public:
    explicit TerminalHistory(std::size_t limit) : m_limit(limit) {}

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t limit() const { return m_limit; }

    // index 0 is the oldest line. Reading past the newest line gives an
    // empty line (there is none to give in an empty history).
    TerminalLine& operator[](std::size_t index) { return index < m_size ? m_slots[slot(index)] : outside(); }
    const TerminalLine& operator[](std::size_t index) const {
        static const TerminalLine none;
        return index < m_size ? m_slots[slot(index)] : none;
    }
    TerminalLine& back() { return (*this)[m_size - 1]; }
    const TerminalLine& front() const { return (*this)[0]; }

    // Appends a copy of the first `used` cells of a line. Answers whether
    // the oldest line was dropped to make room (never with a limit of 0,
    // where nothing is kept and every line counts as dropped).
    bool append(const TerminalLine& line, std::size_t used) {
        if (m_limit == 0)
            return true;
        const bool dropped = m_size == m_limit;
        TerminalLine& target = dropped ? dropOldestForReuse() : nextSlot();
        auto& cells = target.cells;
        const auto first = line.cells.begin();
        // Storage comes in steps of a few cells. A slot whose storage is of
        // another step trades it for one from the spare pool, so lines of
        // changing lengths neither waste much nor allocate per line (about
        // one line in a hundred does, once the scrollback is full).
        const std::size_t capacity = roundedCapacity(used);
        if (cells.capacity() != capacity) {
            spare(std::move(cells));
            cells = storage(capacity);
        }
        cells.assign(first, first + std::ptrdiff_t(used));
        target.wrapped = line.wrapped;
        target.padded = line.padded;
        target.size = line.size;
        return dropped;
    }

    void push_back(TerminalLine&& line) {
        if (m_limit == 0)
            return;
        TerminalLine& target = m_size == m_limit ? dropOldestForReuse() : nextSlot();
        target = std::move(line);
    }

    void pop_back() {
        if (m_size > 0)
            --m_size;
    }

    void pop_front() {
        if (m_size == 0)
            return;
        m_head = slot(1);
        --m_size;
    }

    void clear() {
        m_slots.clear();
        m_spares.clear();
        m_spareCells = 0;
        m_head = m_size = 0;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TerminalLine;
        using difference_type = std::ptrdiff_t;
        using pointer = const TerminalLine*;
        using reference = const TerminalLine&;

        const_iterator(const TerminalHistory* history, std::size_t index) : m_history(history), m_index(index) {}
        reference operator*() const { return (*m_history)[m_index]; }
        pointer operator->() const { return &(*m_history)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const TerminalHistory* m_history;
        std::size_t m_index;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    static constexpr std::size_t kStep = 8;
    // The cells the spare storages may hold together (half a megabyte);
    // more are freed. The trades of a full scrollback come and go at random
    // over the steps: a pool that small per step (as eight storages) runs
    // dry or over for about one line in ten.
    static constexpr std::size_t kSpareCells = 32 * 1024;

    static std::size_t roundedCapacity(std::size_t used) { return (used + kStep - 1) / kStep * kStep; }

    std::vector<Cell> storage(std::size_t capacity) {
        const std::size_t step = capacity / kStep;
        if (step < m_spares.size() && !m_spares[step].empty()) {
            std::vector<Cell> cells = std::move(m_spares[step].back());
            m_spares[step].pop_back();
            m_spareCells -= capacity;
            return cells;
        }
        std::vector<Cell> cells;
        cells.reserve(capacity);
        return cells;
    }

    void spare(std::vector<Cell>&& cells) {
        const std::size_t capacity = cells.capacity();
        if (capacity == 0 || capacity % kStep != 0)
            return; // left to the caller, who frees it by replacing it
        const std::size_t step = capacity / kStep;
        if (step >= m_spares.size())
            m_spares.resize(step + 1);
        if (m_spareCells + capacity <= kSpareCells) {
            cells.clear();
            m_spares[step].push_back(std::move(cells));
            m_spareCells += capacity;
        }
    }

    // The slot of line `index` (below m_slots.size()): no division, and
    // none by an empty ring.
    std::size_t slot(std::size_t index) const {
        const std::size_t i = m_head + index;
        return i < m_slots.size() ? i : i - m_slots.size();
    }

    // What a write past the newest line lands in: a line of no cells,
    // emptied again each time.
    TerminalLine& outside() {
        m_outside = TerminalLine{};
        return m_outside;
    }

    // The slot after the newest line, made when the ring still grows.
    TerminalLine& nextSlot() {
        if (m_size == m_slots.size()) {
            std::rotate(m_slots.begin(), m_slots.begin() + std::ptrdiff_t(m_head), m_slots.end());
            m_head = 0;
            m_slots.emplace_back();
        }
        ++m_size;
        return back();
    }

    // The oldest line's slot, which becomes the newest.
    TerminalLine& dropOldestForReuse() {
        TerminalLine& reused = m_slots[m_head];
        m_head = slot(1);
        return reused;
    }

    std::size_t m_limit;
    std::vector<TerminalLine> m_slots;
    std::vector<std::vector<std::vector<Cell>>> m_spares;
    std::size_t m_spareCells = 0;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
    TerminalLine m_outside;
};

} // namespace kestro
