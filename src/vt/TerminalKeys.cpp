/*
 * Turns key presses into the bytes a terminal program reads, keeping no state between calls.
 * translate sorts a Qt event into either bytes ready to send or a named key with modifier bits.
 * The named keys go through encodeKey, whose result depends on the modes passed in, so the same
 * key can send different bytes from one call to the next. encodeChar does the same for a plain
 * character with modifiers and needs no modes. keepsShortcut shares the key table with translate
 * to decide which shortcuts the terminal claims.
 */
#include "vt/TerminalKeys.h"

#include "platform/KeyNames.h"

#include <QKeyEvent>

namespace kestro::TerminalKeys {

namespace {

// The keypad table is tried first, because Qt gives keypad digits and operators the codes of the
// main keys and only the flag tells them apart. A keypad key missing from it, such as Home without
// Num Lock, falls through and counts as the ordinary key.
std::optional<Key> specialKey(int key, bool keypad) {
    if (keypad) {
        switch (key) {
        case Qt::Key_0: return Key::Keypad0;
        case Qt::Key_1: return Key::Keypad1;
        case Qt::Key_2: return Key::Keypad2;
        case Qt::Key_3: return Key::Keypad3;
        case Qt::Key_4: return Key::Keypad4;
        case Qt::Key_5: return Key::Keypad5;
        case Qt::Key_6: return Key::Keypad6;
        case Qt::Key_7: return Key::Keypad7;
        case Qt::Key_8: return Key::Keypad8;
        case Qt::Key_9: return Key::Keypad9;
        case Qt::Key_Asterisk: return Key::KeypadMultiply;
        case Qt::Key_Plus: return Key::KeypadPlus;
        case Qt::Key_Comma: return Key::KeypadComma;
        case Qt::Key_Minus: return Key::KeypadMinus;
        case Qt::Key_Period: return Key::KeypadPeriod;
        case Qt::Key_Slash: return Key::KeypadDivide;
        case Qt::Key_Enter: return Key::KeypadEnter;
        case Qt::Key_Equal: return Key::KeypadEqual;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Insert: return Key::Insert;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    default: break;
    }
    // Qt names the keypad's middle key without Num Lock (Begin) Clear.
    if (keypad && key == Qt::Key_Clear)
        return Key::Begin;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return functionKey(key - Qt::Key_F1 + 1);
    return std::nullopt;
}

QByteArray csi(const QByteArray& body) { return "\x1b[" + body; }

} // namespace

QByteArray encodeKey(Key key, int mods, const Modes& modes) {
    // The bits add up and the number sent is one more: Control alone (4) sends 5, Shift with
    // Control (1 + 4) sends 6.
    const QByteArray modNumber = QByteArray::number(mods + 1);
    // Whether the program asked for modified keys in full: then a modified
    // key sends CSI code ; modifiers u.
    const bool extended = modes.modifyOtherKeys >= 2 || modes.disambiguate;
    // A key sent as a byte of its own, Alt putting an Escape before it; in
    // full when modified and `full`.
    auto literal = [&](char byte, bool full) -> QByteArray {
        if (mods && full)
            return csi(QByteArray::number(int(byte)) + ';' + modNumber + 'u');
        return (mods & Alt) ? QByteArray("\x1b") + byte : QByteArray(1, byte);
    };
    // A modifier needs a parameter to follow, hence the leading 1: Up is ESC [ A, Control+Up is
    // ESC [ 1 ; 5 A.
    auto csiFinal = [&](char final) { return mods ? csi("1;" + modNumber + final) : csi(QByteArray(1, final)); };
    // A modified key goes back to the CSI form, even when application cursor mode is on.
    auto ss3 = [&](char final) { return mods ? csiFinal(final) : QByteArray("\x1bO") + final; };
    auto cursor = [&](char final) { return modes.applicationCursor ? ss3(final) : csiFinal(final); };
    auto numbered = [&](int n) {
        return csi(QByteArray::number(n) + (mods ? ';' + modNumber : QByteArray()) + '~');
    };
    // The keypad in application mode keeps SS3 with modifiers: ESC O 5 M.
    auto keypad = [&](char text, char application) -> QByteArray {
        if (!modes.applicationKeypad)
            return literal(text, extended);
        return QByteArray("\x1bO") + (mods ? modNumber : QByteArray()) + application;
    };
    // Enter in full when asked, keypad Enter always as xterm sends it.
    auto enter = [&](bool extendable) -> QByteArray {
        // Level 1 is tested here and for Tab only, since `extended` starts at level 2. The full
        // form, such as CSI 13 ; 5 u for Control+Enter, gets no line feed from newline mode.
        if (extendable && mods && (extended || modes.modifyOtherKeys == 1))
            return literal('\r', true);
        return literal('\r', false) + (modes.newline ? "\n" : "");
    };

    switch (key) {
    case Key::Enter: return enter(true);
    case Key::Tab:
        // Shift alone is excepted so that Shift+Tab stays CSI Z in every mode.
        if (mods && (extended || modes.modifyOtherKeys == 1) && mods != Shift)
            return literal('\t', true);
        return (mods & Shift) ? csi("Z") : literal('\t', false);
    case Key::Backspace:
        // In the full form the code is 127 whatever the modifiers, so Control+Backspace sends CSI
        // 127 ; 5 u; otherwise Control picks BS.
        return literal(!extended && (mods & Control) ? '\b' : '\x7f', extended);
    case Key::Escape: return modes.disambiguate && !mods ? csi("27u") : literal('\x1b', extended);
    case Key::Up: return cursor('A');
    case Key::Down: return cursor('B');
    case Key::Right: return cursor('C');
    case Key::Left: return cursor('D');
    case Key::Home: return cursor('H');
    case Key::End: return cursor('F');
    case Key::Begin: return cursor('E');
    case Key::Insert: return numbered(2);
    case Key::Delete: return numbered(3);
    case Key::PageUp: return numbered(5);
    case Key::PageDown: return numbered(6);
    case Key::KeypadMultiply: return keypad('*', 'j');
    case Key::KeypadPlus: return keypad('+', 'k');
    case Key::KeypadComma: return keypad(',', 'l');
    case Key::KeypadMinus: return keypad('-', 'm');
    case Key::KeypadPeriod: return keypad('.', 'n');
    case Key::KeypadDivide: return keypad('/', 'o');
    case Key::KeypadEnter: return modes.applicationKeypad ? keypad('\r', 'M') : enter(false);
    case Key::KeypadEqual: return keypad('=', 'X');
    default: break;
    }
    // Relies on Keypad0 to Keypad9 being consecutive in the enum: Keypad5 gives n = 5, so '5' as
    // text or ESC O u in application mode.
    if (key >= Key::Keypad0 && key <= Key::Keypad9) {
        const int n = int(key) - int(Key::Keypad0);
        return keypad(char('0' + n), char('p' + n));
    }
    // F1 must stay the last enumerator: keys before it give zero or less and match neither range
    // below.
    const int fn = int(key) - int(Key::F1) + 1;
    if (fn >= 1 && fn <= 4)
        return ss3(char('P' + fn - 1));
    // The numbers are not consecutive (16 and 22 are skipped), so they are looked up: F6 takes
    // index 1 and sends CSI 17 ~.
    static const int numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
    if (fn >= 5 && fn <= 12)
        return numbered(numbers[fn - 5]);
    // Function keys from F13 up send nothing.
    return {};
}

QByteArray encodeChar(char32_t ch, int mods) {
    // Shift matters to a character only on the space bar.
    if (ch != U' ')
        mods &= ~Shift;
    if (mods == NoModifier)
        return QString::fromUcs4(&ch, 1).toUtf8();
    bool needsCsiU = false;
    switch (ch) {
    case U'i':
    case U'j':
    case U'm':
    case U'[': needsCsiU = true; break; // Ctrl with these is Tab, LF, CR, Escape
    case U'\\':
    case U']':
    case U'^':
    case U'_': needsCsiU = false; break;
    case U' ': needsCsiU = (mods & Shift) != 0; break;
    default: needsCsiU = ch < U'a' || ch > U'z';
    }
    // Alt alone never needs the long form, as the Escape prefix expresses it: Alt+i is ESC i, but
    // Control+i is CSI 105 ; 5 u.
    if (needsCsiU && (mods & ~Alt))
        return csi(QByteArray::number(std::uint32_t(ch)) + ';' + QByteArray::number(mods + 1) + 'u');
    if (mods & Control)
        ch &= 0x1F;
    QByteArray out = QString::fromUcs4(&ch, 1).toUtf8();
    if (mods & Alt)
        out.prepend('\x1b');
    return out;
}

int modifiers(QFlags<Qt::KeyboardModifier> mods) {
    int m = NoModifier;
    if (mods & Qt::ShiftModifier)
        m |= Shift;
    if (mods & Qt::AltModifier)
        m |= Alt;
    if (mods & Qt::ControlModifier)
        m |= Control;
    return m;
}

Translation translate(const QKeyEvent& event, bool altIsMeta) {
    Translation t;
    const auto mods = event.modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // When Alt is not Meta it is dropped here, for named keys as well as for text.
    const bool alt = (mods & Qt::AltModifier) && altIsMeta;
    const int key = event.key();

    if (auto special = specialKey(key, mods & Qt::KeypadModifier)) {
        int m = NoModifier;
        // Qt reports Shift+Tab as Backtab, which the table folds into Tab, so Shift is put back
        // for the encoder to see.
        if (shift || key == Qt::Key_Backtab)
            m |= Shift;
        if (ctrl)
            m |= Control;
        if (alt)
            m |= Alt;
        t.key = *special;
        t.mods = m;
        return t;
    }

    QByteArray bytes;
    if (ctrl) {
        if (auto c = KeyNames::controlByte(key))
            bytes = QByteArray(1, *c);
    }
    // Reached without Control, or when the key has no control byte; Qt's own text then decides.
    if (bytes.isEmpty())
        bytes = event.text().toUtf8();
    // A key without text, such as a modifier pressed alone, gives an empty translation.
    if (bytes.isEmpty())
        return t;
    if (alt)
        bytes.prepend('\x1b');
    t.bytes = bytes;
    return t;
}

bool keepsShortcut(const QKeyEvent& event, bool altIsMeta) {
    // AltGr only chose the character: Ctrl+AltGr+9 is Ctrl+] on a German
    // keyboard, the shell's as it is on a US one.
    const auto mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // The match is exact, so adding Shift or Meta leaves the shortcut to the application.
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::AltModifier))
        return KeyNames::terminalKeeps(QKeyCombination(mods, Qt::Key(event.key())));
    if (mods == Qt::AltModifier && altIsMeta)
        return !event.text().isEmpty() || specialKey(event.key(), false).has_value();
    return false;
}

} // namespace kestro::TerminalKeys
