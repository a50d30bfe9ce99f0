#pragma once

#include "vt/TerminalCell.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestro {

// The rows of a screen buffer, top first. A ring: scrolling the whole
// screen turns it instead of moving every row, the common case of a
// program printing line after line.
class TerminalRows {
public:
    std::size_t size() const { return m_lines.size(); }

    TerminalLine& operator[](std::size_t row) { return m_lines[slot(row)]; }
    const TerminalLine& operator[](std::size_t row) const { return m_lines[slot(row)]; }

    // Makes row `n` the top one; the rows above it become the bottom ones.
    void turn(std::size_t n) {
        if (!m_lines.empty())
            m_top = (m_top + n) % m_lines.size();
    }

    // The rows in order, as a plain vector, for changes of the whole buffer.
    std::vector<TerminalLine>& lines() {
        if (m_top != 0) {
            std::rotate(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(m_top), m_lines.end());
            m_top = 0;
        }
        return m_lines;
    }

private:
    std::size_t slot(std::size_t row) const {
        const std::size_t i = m_top + row;
        return i < m_lines.size() ? i : i - m_lines.size();
    }

    std::vector<TerminalLine> m_lines;
    std::size_t m_top = 0;
};

} // namespace kestro
