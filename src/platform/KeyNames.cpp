/*
 * Translates between key chords, the control characters terminals send for them, and the text
 * shown to users. controlByte() is the base: terminalKeeps() asks it whether a terminal wants a
 * chord, and everywhere() adds Shift to those. visible() applies the same Shift rule to glyphs in
 * text by its own test, so a change to the rule has to be made in both places. usKeyAt() stands
 * apart and uses none of this.
 */
#include "platform/KeyNames.h"

namespace kestro::KeyNames {

namespace {
bool isModifier(QChar c) {
    return c == QChar(0x2318) || c == QChar(0x2303) || c == QChar(0x2325) || c == QChar(0x21E7);
}
} // namespace

// NUL is a real result, so test whether the optional holds a value, not the character. Letters
// count from 1: Key_C gives 3.
std::optional<char> controlByte(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2: return '\0';
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4: return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5: return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_7: return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8: return '\x7f';
    default: return std::nullopt;
    }
}

std::optional<int> usKeyAt(quint32 code) {
    // evdev codes plus 8, as xkb numbers them: the row of digits, then the
    // punctuation to the right of the letters.
    if (code >= 10 && code <= 18)
        return Qt::Key_1 + int(code - 10);
    switch (code) {
    // The digit row ends in 0, but Qt numbers Key_0 before Key_1, so it falls outside the run
    // above.
    case 19: return Qt::Key_0;
    case 20: return Qt::Key_Minus;
    case 21: return Qt::Key_Equal;
    case 34: return Qt::Key_BracketLeft;
    case 35: return Qt::Key_BracketRight;
    case 47: return Qt::Key_Semicolon;
    case 48: return Qt::Key_Apostrophe;
    case 49: return Qt::Key_QuoteLeft;
    case 51: return Qt::Key_Backslash;
    case 59: return Qt::Key_Comma;
    case 60: return Qt::Key_Period;
    case 61: return Qt::Key_Slash;
    default: return std::nullopt;
    }
}

bool terminalKeeps(QKeyCombination chord) {
    // The keypad flag is dropped, so a keypad digit counts like the one in the top row.
    const auto mods = chord.keyboardModifiers() & ~Qt::KeypadModifier;
    // The paging keys have no control character and would fail the test below.
    if (mods == Qt::ControlModifier && (chord.key() == Qt::Key_PageUp || chord.key() == Qt::Key_PageDown))
        return true;
    return (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::AltModifier)) &&
           controlByte(chord.key()).has_value();
}

QKeySequence everywhere(const QKeySequence& keys) {
    // Counting first keeps keys[0] in range; empty sequences and those of several chords pass
    // through.
    if (keys.count() != 1 || !terminalKeeps(keys[0]))
        return keys;
    return QKeySequence(QKeyCombination(keys[0].keyboardModifiers() | Qt::ShiftModifier, keys[0].key()));
}

QString visible(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isModifier(text.at(i))) {
            out.append(text.at(i++));
            continue;
        }
        bool ctrl = false, alt = false, shift = false;
        // Collecting the whole run into flags makes order and repeats vanish: "⌃⌘" gives a single
        // Ctrl. The key after it is only looked at, and copied by the next round: "⌘w" becomes
        // "Ctrl+Shift+w".
        while (i < text.size() && isModifier(text.at(i))) {
            const QChar c = text.at(i++);
            if (c == QChar(0x2325))
                alt = true;
            else if (c == QChar(0x21E7))
                shift = true;
            else
                ctrl = true;
        }
        // The key after the glyphs: printable ASCII is its own Qt key code.
        if (ctrl && !shift && i < text.size() && text.at(i).unicode() < 0x80 &&
            controlByte(text.at(i).toUpper().unicode()))
            shift = true;
        if (ctrl)
            out += QStringLiteral("Ctrl+");
        if (alt)
            out += QStringLiteral("Alt+");
        if (shift)
            out += QStringLiteral("Shift+");
    }
    return out;
}

} // namespace kestro::KeyNames
