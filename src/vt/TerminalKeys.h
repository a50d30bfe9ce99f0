#pragma once

#include <QByteArray>

#include <vterm_keycodes.h>

#include <optional>

class QKeyEvent;

namespace kestro {

// How a key press reaches the program in a terminal.
namespace TerminalKeys {

struct Translation {
    // A key the terminal encodes by its modes (cursor keys, keypad, function keys).
    std::optional<VTermKey> key;
    VTermModifier mods = VTERM_MOD_NONE;
    // Otherwise the bytes to send as they are (text, control characters,
    // an Escape prefix for Alt).
    QByteArray bytes;
    bool empty() const { return !key && bytes.isEmpty(); }
};

// `altIsMeta`: Alt sends an Escape before the key, as a Meta key does.
Translation translate(const QKeyEvent& event, bool altIsMeta);

// The control character of Ctrl with `key` (Ctrl+A is 0x01, Ctrl+[ is
// Escape, Ctrl+Space and Ctrl+@ are NUL, Ctrl+/ is 0x1F, Ctrl+? is DEL),
// none for keys without one.
std::optional<char> controlByte(int qtKey);

// Whether a shortcut with these keys belongs to the terminal while it has
// the keyboard: Ctrl (without Shift) with a key that has a control
// character, and Alt with a printable key when Alt acts as Meta.
bool keepsShortcut(const QKeyEvent& event, bool altIsMeta);

} // namespace TerminalKeys

} // namespace kestro
