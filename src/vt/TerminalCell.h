#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

// The colour of a cell: the terminal's default colour, one of the 256
// palette entries, or a direct 24-bit colour. Packed into one word.
class CellColor {
public:
    enum Kind : std::uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr CellColor() = default;
    static constexpr CellColor indexed(std::uint8_t index) { return CellColor(Indexed, index); }
    static constexpr CellColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return CellColor(Rgb, (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr std::uint8_t index() const { return std::uint8_t(m_value & 0xFF); }
    // 0xRRGGBB of an Rgb colour.
    constexpr std::uint32_t rgbValue() const { return m_value & 0xFFFFFF; }
    constexpr bool isDefault() const { return kind() == Default; }
    constexpr bool operator==(const CellColor&) const = default;

private:
    constexpr CellColor(Kind kind, std::uint32_t payload) : m_value((std::uint32_t(kind) << 24) | payload) {}
    std::uint32_t m_value = 0;
};

// Rendition bits of a cell.
namespace CellAttr {
constexpr std::uint16_t Bold = 1 << 0;
constexpr std::uint16_t Italic = 1 << 1;
constexpr std::uint16_t UnderlineShift = 2; // two bits: 0 none, 1 single, 2 double, 3 curly
constexpr std::uint16_t UnderlineMask = 3 << UnderlineShift;
constexpr std::uint16_t Blink = 1 << 4;
constexpr std::uint16_t Reverse = 1 << 5;
constexpr std::uint16_t Strike = 1 << 6;
constexpr std::uint16_t Faint = 1 << 7;
// The left half of a double-width character; the cell to its right carries WideTail.
constexpr std::uint16_t Wide = 1 << 8;
constexpr std::uint16_t WideTail = 1 << 9;
// Concealed (SGR 8): drawn in the background colour.
constexpr std::uint16_t Conceal = 1 << 10;
// Kept from selective erase (DECSCA); not a rendition: SGR 0 leaves it.
constexpr std::uint16_t Protected = 1 << 11;
} // namespace CellAttr

// What a written character takes from the terminal's current settings.
struct Pen {
    CellColor fg;
    CellColor bg;
    std::uint16_t attrs = 0;
    // The hyperlink (OSC 8) the cell's text belongs to: an index into its
    // screen's links, 0 for none. It also fills what would be padding, so
    // that every byte of a cell is defined and cells can be compared as bytes.
    std::uint16_t link = 0;
    constexpr bool operator==(const Pen&) const = default;
    constexpr int underline() const { return (attrs & CellAttr::UnderlineMask) >> CellAttr::UnderlineShift; }
};

// One character cell. `ch` is 0 for an empty cell (drawn as a space); with
// the top bit set it is the index of a cluster (a base character with
// combining marks) kept by the screen.
struct Cell {
    static constexpr char32_t ClusterBit = 0x80000000u;

    char32_t ch = 0;
    Pen pen;

    constexpr bool isCluster() const { return (ch & ClusterBit) != 0; }
    constexpr bool isWideTail() const { return (pen.attrs & CellAttr::WideTail) != 0; }
    constexpr bool isWide() const { return (pen.attrs & CellAttr::Wide) != 0; }
    // The right half of this wide character.
    constexpr Cell wideTail() const {
        Cell tail{0, pen};
        tail.pen.attrs = std::uint16_t((pen.attrs & ~CellAttr::Wide) | CellAttr::WideTail);
        return tail;
    }
    // Shows nothing: empty and without a background of its own.
    constexpr bool isBlank() const { return ch == 0 && pen.bg.isDefault() && !(pen.attrs & CellAttr::Reverse); }
};
static_assert(sizeof(Cell) == sizeof(char32_t) + 2 * sizeof(CellColor) + 2 * sizeof(std::uint16_t), "no padding");

// One row of the screen or of the scrollback. A scrollback line keeps only
// the cells up to its last written one; a screen line always has one cell per
// column. `wrapped` marks a row whose text continues on the next row because
// it ran past the right margin; `padded` on a row that wrapped, that its last
// column was left empty because the wide character after it did not fit (that
// cell is no part of the text).
struct TerminalLine {
    std::vector<Cell> cells;
    bool wrapped = false;
    bool padded = false;
    // 0 normal, 1 double width, 2 double-height top half, 3 bottom half.
    std::uint8_t size = 0;

    // The cells up to the last one that shows something (with the right
    // half of a wide character).
    int usedLength() const {
        int n = int(cells.size());
        // Most rows end in cells blanked in the default pen, all zero bytes:
        // those go four at a time.
        constexpr int kRun = 4;
#if defined(__SSE2__)
        static_assert(sizeof(Cell) == 16);
        const __m128i zero = _mm_setzero_si128();
        while (n >= kRun) {
            const auto* run = reinterpret_cast<const __m128i*>(cells.data() + n - kRun);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(run), _mm_loadu_si128(run + 1)),
                                             _mm_or_si128(_mm_loadu_si128(run + 2), _mm_loadu_si128(run + 3)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF)
                break;
            n -= kRun;
        }
#else
        static constexpr Cell kEmpty[kRun] = {};
        while (n >= kRun && std::memcmp(&cells[std::size_t(n - kRun)], kEmpty, sizeof kEmpty) == 0)
            n -= kRun;
#endif
        while (n > 0 && cells[std::size_t(n - 1)].isBlank())
            --n;
        if (n > 0 && n < int(cells.size()) && cells[std::size_t(n - 1)].isWide())
            ++n;
        return n;
    }
};

} // namespace kestro
