#pragma once

#include <QString>

namespace kestro::KeyNames {

// Turns key glyphs in a visible text into the key names shown on Linux:
// "Kill Terminal (⌘W)" reads "Kill Terminal (Ctrl+W)", "⌥⌘J" reads
// "Ctrl+Alt+J". ⌘ and ⌃ both read Ctrl; the modifiers of one shortcut are
// named in the order Ctrl, Alt, Shift whatever order the glyphs came in.
QString visible(const QString& text);

} // namespace kestro::KeyNames
