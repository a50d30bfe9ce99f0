/*
 * Checks the screen's character widths, first against a fixed table that needs no locale, then
 * against wcwidth() for every code point from U+0020 up, where a UTF-8 locale is available.
 */
#include "vt/TerminalWidth.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale.h>

using namespace kestro;

// Readline, zsh and vim place the cursor by the C library's count of
// cells: where it knows a character, the screen counts the same.
TEST(TerminalWidth, CountsAsTheCLibraryWhereItKnowsTheCharacter) {
    const struct {
        char32_t ch;
        int width;
    } cases[] = {
        {U'a', 1},      {0x0301, 0},  {0x4E2D, 2},  {0x1F600, 2}, {0x0600, 1}, {0x0605, 1},
        {0x06DD, 1},    {0x110BD, 1}, {0x3248, 2},  {0x324F, 2},  {0x4DC0, 2}, {0x4DFF, 2},
        {0xD7B0, 0},    {0xD7FB, 0},  {0x1160, 0},  {0x200B, 0},  {0x00AD, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalCharWidth(c.ch), c.width) << std::hex << std::uint32_t(c.ch);

    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!utf8)
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    const locale_t previous = uselocale(utf8);
    int differences = 0;
    for (char32_t ch = 0x20; ch <= 0x10FFFF; ++ch) {
        // wcwidth() gives -1 for a character it doesn't know or can't print; those are skipped.
        // Every difference is counted, but only the first ten are printed.
        const int known = ::wcwidth(wchar_t(ch));
        if (known >= 0 && known != terminalCharWidth(ch) && ++differences <= 10)
            ADD_FAILURE() << std::hex << std::uint32_t(ch) << ": the C library counts " << known << ", the screen "
                          << terminalCharWidth(ch);
    }
    // The thread's earlier locale goes back first, since a locale must not be freed while in use.
    uselocale(previous);
    freelocale(utf8);
    EXPECT_EQ(differences, 0);
}
