#pragma once

namespace kestro {

// The cells a character takes on a terminal's grid: 0 for combining marks
// and other characters of no width (they join the character before), 2 for
// East Asian wide and full-width characters, else 1.
int terminalCharWidth(char32_t ch);

} // namespace kestro
