#pragma once

#include <QFont>

// The user's fixed-width font. The desktop names one (its settings, or the
// Qt theme's), but not every desktop names a monospaced one: a theme left
// at its defaults may answer its proportional text font, whose letters
// would stand apart in a terminal's cells. Such a font gives way to
// fontconfig's "monospace", at the desktop's size.
namespace kestro::FixedFont {

// The desktop's fixed-width font when it is monospaced, else `monospace`;
// either with the `QFont::Monospace` style hint.
QFont system();
// `desktop` when it is monospaced, else fontconfig's `monospace` at its
// size; either with the `QFont::Monospace` style hint.
QFont from(const QFont& desktop);
// Whether every letter of `font` takes the same width.
bool isMonospaced(const QFont& font);

} // namespace kestro::FixedFont
