#include "vt/TerminalWidth.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>

namespace kestro {

namespace {

int widthFromProperties(char32_t ch) {
    const auto c = UChar32(ch);
    if (ch == 0xAD)
        return 1; // the soft hyphen shows
    if ((ch >= 0x1160 && ch <= 0x11FF) || (ch >= 0xD7B0 && ch <= 0xD7FF) || ch == 0x200B)
        return 0; // Hangul medial vowels and final consonants, zero width space
    // As the C library counts them (readline, zsh and vim place the cursor
    // by its count): the marks that go before a number show, and these
    // symbols are wide.
    if (u_hasBinaryProperty(c, UCHAR_PREPENDED_CONCATENATION_MARK))
        return 1;
    if ((ch >= 0x3248 && ch <= 0x324F) || (ch >= 0x4DC0 && ch <= 0x4DFF))
        return 2;
    switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR: return 0;
    default: break;
    }
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH)
        return 2;
    // Unassigned code points of the CJK planes are wide.
    if (ch >= 0x20000 && ch <= 0x3FFFD)
        return 2;
    return 1;
}

// The widths of the Basic Multilingual Plane, two bits each, worked out once.
struct BmpWidths {
    std::array<std::uint8_t, 0x10000 / 4> bits{};
    BmpWidths() {
        for (char32_t ch = 0; ch < 0x10000; ++ch)
            bits[ch / 4] |= std::uint8_t(widthFromProperties(ch) << (ch % 4 * 2));
    }
    int operator[](char32_t ch) const { return bits[ch / 4] >> (ch % 4 * 2) & 3; }
};

} // namespace

int terminalCharWidth(char32_t ch) {
    if (ch < 0x300)
        return ch >= 0x20 && (ch < 0x7F || ch >= 0xA0) ? 1 : 0;
    if (ch < 0x10000) {
        static const BmpWidths widths;
        return widths[ch];
    }
    if (ch > 0x10FFFF)
        return 1;
    return widthFromProperties(ch);
}

} // namespace kestro
