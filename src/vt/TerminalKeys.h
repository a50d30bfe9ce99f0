#pragma once

#include <QByteArray>
#include <QFlags>

#include <optional>

class QKeyEvent;

namespace kestro {

// How a key press reaches the program in a terminal.
namespace TerminalKeys {

// Keys that are encoded by the terminal's modes rather than sent as text.
enum class Key {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right, Insert, Delete, Home, End, PageUp, PageDown,
    Begin, // the keypad's middle key without Num Lock
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMultiply, KeypadPlus, KeypadComma, KeypadMinus, KeypadPeriod, KeypadDivide, KeypadEnter, KeypadEqual,
    F1, // F1 + n - 1 is function key n, up to F35
};
constexpr Key functionKey(int n) { return Key(int(Key::F1) + n - 1); }

// Modifier bits as xterm numbers them (the number sent is one more).
enum Modifier : int { NoModifier = 0, Shift = 1, Alt = 2, Control = 4 };

// The modes of the terminal that change how keys are sent.
struct Modes {
    bool applicationCursor = false; // DECCKM
    bool applicationKeypad = false; // DECKPAM
    bool newline = false;           // LNM: Enter sends CR LF
    // xterm's modifyOtherKeys level (CSI > 4 ; n m): at 2 every modified
    // key below is sent as CSI code ; modifiers u, at 1 Enter and Tab.
    int modifyOtherKeys = 0;
    // The kitty keyboard protocol's "disambiguate" flag: modified keys are
    // sent as CSI code ; modifiers u, and Escape alone as CSI 27 u.
    bool disambiguate = false;
};

// The bytes a key sends. Until the program asks for more, what xterm
// sends: Enter, Tab, Backspace and Escape keep to their one byte with
// Shift or Control (Control makes Backspace BS, Shift makes Tab CSI Z),
// which every shell's line editor knows.
QByteArray encodeKey(Key key, int mods, const Modes& modes);
// The bytes a character typed with modifiers sends: Control makes letters
// control characters, Alt puts an Escape before, and what neither can
// express is sent as CSI code ; modifiers u.
QByteArray encodeChar(char32_t ch, int mods);
// Qt's modifiers as the terminal numbers them.
int modifiers(QFlags<Qt::KeyboardModifier> mods);

struct Translation {
    // A key the terminal encodes by its modes (cursor keys, keypad, function keys).
    std::optional<Key> key;
    int mods = NoModifier;
    // Otherwise the bytes to send as they are (text, control characters,
    // an Escape prefix for Alt).
    QByteArray bytes;
    bool empty() const { return !key && bytes.isEmpty(); }
};

// `altIsMeta`: Alt sends an Escape before the key, as a Meta key does.
Translation translate(const QKeyEvent& event, bool altIsMeta);

// Whether a shortcut with these keys belongs to the terminal while it has
// the keyboard: Ctrl (without Shift) with a key that has a control
// character, and Alt with a printable key when Alt acts as Meta.
bool keepsShortcut(const QKeyEvent& event, bool altIsMeta);

} // namespace TerminalKeys

} // namespace kestro
