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
// Whether the line holding `position` is longer than the limit; looks at
// no more than the limit's length either side.
bool holds(QStringView text, qsizetype position);
// Whether a text has a line longer than the limit and nothing but blanks on
// its other lines: there is nothing in it to colour.
bool coverAll(QStringView text);

} // namespace LongLines

} // namespace kestro
