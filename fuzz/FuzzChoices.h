#pragma once

#include <cstddef>
#include <cstdint>

// The choices a fuzz target makes besides the bytes it feeds in (how to cut
// them, what to do in between), drawn from a seed taken from the first four
// bytes of the input, so that every input replays the same run.
class FuzzChoices {
public:
    explicit FuzzChoices(const std::uint8_t* data)
        : m_state((std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                   std::uint32_t(data[3]) << 24) |
                  1) {}
    static constexpr std::size_t seedSize = 4;

    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // A number from 0 to n - 1; 0 when n is not above 0.
    template <typename N> N below(N n) { return n <= 0 ? N(0) : N(next() % std::uint32_t(n)); }

private:
    std::uint32_t m_state;
};
