#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>

namespace kestro::KeyNames {

// The control character of Ctrl with `qtKey` (Ctrl+A is 0x01, Ctrl+[ is
// Escape, Ctrl+Space and Ctrl+@ are NUL, Ctrl+/ is 0x1F, Ctrl+? is DEL),
// none for keys without one.
std::optional<char> controlByte(int qtKey);

// The key a US keyboard has at this place, by the xkb key code Linux
// reports as a key event's native scan code, for the digits and the
// punctuation keys only (letters are matched by what they type on every
// layout). A chord a menu names by a key another layout moves (Ctrl+Shift+]
// on a German keyboard, where ] needs AltGr) is also found where a US
// keyboard has it, as many Linux terminals do.
std::optional<int> usKeyAt(quint32 nativeScanCode);

// Whether a terminal with the keyboard keeps this chord for its program:
// Ctrl, or Ctrl+Alt, without Shift, with a key that has a control character,
// and Ctrl+Page Up and Ctrl+Page Down (editors page through their buffers
// with them).
bool terminalKeeps(QKeyCombination chord);

// The chord an application command answers to wherever the keyboard is:
// one a terminal keeps with Shift added (Ctrl+W becomes Ctrl+Shift+W,
// Ctrl+Alt+J becomes Ctrl+Alt+Shift+J), any other unchanged. Menus and tool
// tips show this form.
QKeySequence everywhere(const QKeySequence& keys);

// Turns key glyphs in a visible text into the key names shown on Linux:
// "Split View (⌥⌘\)" reads "Split View (Ctrl+Alt+Shift+\)", "⌥⌘,"
// reads "Ctrl+Alt+,". ⌘ and ⌃ both read Ctrl; the modifiers of one shortcut
// are named in the order Ctrl, Alt, Shift whatever order the glyphs came in;
// a chord a terminal keeps reads in its `everywhere` form.
QString visible(const QString& text);

} // namespace kestro::KeyNames
