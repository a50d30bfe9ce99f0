#pragma once

#include <QStringView>

namespace kestro {

// Lines too long to lay out as one: a text that has one is shown broken
// into rows (DisplayText) and its long lines without colours.
namespace LongLines {

// The longest line (UTF-16 units) laid out as it is.
inline constexpr qsizetype limit = 10000;

// Whether a text has a line longer than the limit.
bool any(QStringView text);

} // namespace LongLines

} // namespace kestro
