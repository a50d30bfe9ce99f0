// What a key sends: xterm's bytes (measured in xterm with metaSendsEscape)
// until the program asks for modified keys in full, with xterm's
// modifyOtherKeys or the kitty keyboard protocol.
#include "vt/TerminalKeys.h"
#include "vt/TerminalScreen.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <string>

namespace kestro::TerminalKeys {
namespace {

struct Keyboard {
    TerminalScreen screen{5, 20};
    QByteArray typed;
    QByteArray answered;
    Keyboard() {
        screen.onInput = [this](const char* b, std::size_t n) { typed.append(b, qsizetype(n)); };
        screen.onOutput = [this](const char* b, std::size_t n) { answered.append(b, qsizetype(n)); };
    }
    void feed(const std::string& bytes) { screen.write(bytes.data(), bytes.size()); }
    QByteArray press(Key key, int mods) {
        typed.clear();
        screen.sendKey(key, mods);
        return typed;
    }
    QByteArray ask(const std::string& query) {
        answered.clear();
        feed(query);
        return answered;
    }
};

struct Chord {
    const char* name;
    Key key;
    int mods;
    QByteArray xterm;     // nothing asked (and what xterm sends)
    QByteArray full;      // modifyOtherKeys 2 or the kitty protocol
    QByteArray kitty = {}; // where the kitty protocol differs
};

const Chord kChords[] = {
    {"Backspace", Key::Backspace, NoModifier, "\x7f", "\x7f"},
    {"Shift+Backspace", Key::Backspace, Shift, "\x7f", "\x1b[127;2u"},
    {"Ctrl+Backspace", Key::Backspace, Control, "\b", "\x1b[127;5u"},
    {"Alt+Backspace", Key::Backspace, Alt, "\x1b\x7f", "\x1b[127;3u"},
    {"Ctrl+Shift+Backspace", Key::Backspace, Control | Shift, "\b", "\x1b[127;6u"},
    {"Ctrl+Alt+Backspace", Key::Backspace, Control | Alt, "\x1b\b", "\x1b[127;7u"},
    {"Enter", Key::Enter, NoModifier, "\r", "\r"},
    {"Shift+Enter", Key::Enter, Shift, "\r", "\x1b[13;2u"},
    {"Ctrl+Enter", Key::Enter, Control, "\r", "\x1b[13;5u"},
    {"Ctrl+Shift+Enter", Key::Enter, Control | Shift, "\r", "\x1b[13;6u"},
    {"Alt+Enter", Key::Enter, Alt, "\x1b\r", "\x1b[13;3u"},
    {"Escape", Key::Escape, NoModifier, "\x1b", "\x1b", "\x1b[27u"},
    {"Shift+Escape", Key::Escape, Shift, "\x1b", "\x1b[27;2u"},
    {"Ctrl+Escape", Key::Escape, Control, "\x1b", "\x1b[27;5u"},
    {"Alt+Escape", Key::Escape, Alt, "\x1b\x1b", "\x1b[27;3u"},
    {"Tab", Key::Tab, NoModifier, "\t", "\t"},
    {"Shift+Tab", Key::Tab, Shift, "\x1b[Z", "\x1b[Z"},
    {"Ctrl+Tab", Key::Tab, Control, "\t", "\x1b[9;5u"},
    {"Ctrl+Shift+Tab", Key::Tab, Control | Shift, "\x1b[Z", "\x1b[9;6u"},
    {"Alt+Tab", Key::Tab, Alt, "\x1b\t", "\x1b[9;3u"},
    {"keypad Enter", Key::KeypadEnter, NoModifier, "\r", "\r"},
    {"Shift+keypad Enter", Key::KeypadEnter, Shift, "\r", "\r"},
    {"Ctrl+keypad Enter", Key::KeypadEnter, Control, "\r", "\r"},
    {"Ctrl+keypad +", Key::KeypadPlus, Control, "+", "\x1b[43;5u"},
    {"Ctrl+Page Up", Key::PageUp, Control, "\x1b[5;5~", "\x1b[5;5~"},
    {"Ctrl+Page Down", Key::PageDown, Control, "\x1b[6;5~", "\x1b[6;5~"},
    {"Shift+Up", Key::Up, Shift, "\x1b[1;2A", "\x1b[1;2A"},
    {"F5", functionKey(5), NoModifier, "\x1b[15~", "\x1b[15~"},
};

} // namespace
} // namespace kestro::TerminalKeys

TEST(TerminalKeys, ChordsSendXtermBytesUntilTheProgramAsksForMore) {
    using namespace kestro::TerminalKeys;
    const struct {
        const char* asked;
        const char* how;
    } modes[] = {
        {"", "nothing asked"},
        {"\x1b[>4;2m", "modifyOtherKeys 2"},
        {"\x1b[>1u", "the kitty protocol"},
        {"\x1b[>4;2m\x1b[>4m", "modifyOtherKeys set and reset"},
        {"\x1b[>1u\x1b[<u", "the kitty protocol pushed and popped"},
        {"\x1b[>1u\x1b[=0;1u", "the kitty protocol's flags set to none"},
        {"\x1b[>1u\x1b" "c", "the kitty protocol, then a reset"},
        {"\x1b[>4;2m\x1b" "c", "modifyOtherKeys, then a reset"},
    };
    for (const auto& mode : modes) {
        Keyboard k;
        k.feed(mode.asked);
        const bool kitty = k.screen.keyModes().disambiguate;
        const bool full = kitty || k.screen.keyModes().modifyOtherKeys == 2;
        for (const Chord& c : kChords) {
            const QByteArray expected = !full ? c.xterm : kitty && !c.kitty.isEmpty() ? c.kitty : c.full;
            EXPECT_EQ(k.press(c.key, c.mods), expected) << c.name << " with " << mode.how;
        }
    }
}

TEST(TerminalKeys, ModesOfTheKeypadAndTheLineEnd) {
    using namespace kestro::TerminalKeys;
    const struct {
        const char* asked;
        Key key;
        int mods;
        QByteArray sent;
    } cases[] = {
        {"\x1b=", Key::KeypadEnter, NoModifier, "\x1bOM"},
        {"\x1b=", Key::KeypadEnter, Shift, "\x1bO2M"},
        {"\x1b=", Key::KeypadEnter, Control, "\x1bO5M"},
        {"\x1b=", Key::KeypadPlus, Control, "\x1bO5k"},
        {"\x1b=\x1b>", Key::KeypadEnter, NoModifier, "\r"},
        {"\x1b[20h", Key::Enter, NoModifier, "\r\n"},
        {"\x1b[20h", Key::KeypadEnter, NoModifier, "\r\n"},
        {"\x1b[20h", Key::Enter, Alt, "\x1b\r\n"},
        // Level 1 asks for Enter and Tab only.
        {"\x1b[>4;1m", Key::Enter, Shift, "\x1b[13;2u"},
        {"\x1b[>4;1m", Key::Tab, Control, "\x1b[9;5u"},
        {"\x1b[>4;1m", Key::Backspace, Shift, "\x7f"},
        {"\x1b[>4;1m", Key::Escape, Control, "\x1b"},
        // The middle key without Num Lock, as a cursor key.
        {"", Key::Begin, NoModifier, "\x1b[E"},
        {"\x1b[?1h", Key::Begin, NoModifier, "\x1bOE"},
        {"\x1b=", Key::Begin, Control, "\x1b[1;5E"},
    };
    for (const auto& c : cases) {
        Keyboard k;
        k.feed(c.asked);
        EXPECT_EQ(k.press(c.key, c.mods), c.sent) << testing::PrintToString(std::string(c.asked));
    }
    // Qt names that key Clear.
    const QKeyEvent begin(QEvent::KeyPress, Qt::Key_Clear, Qt::KeypadModifier);
    EXPECT_EQ(translate(begin, true).key, Key::Begin);
}

// AltGr only chooses the character: with Ctrl it makes the chord of that
// character, the shell's as on a US keyboard (Ctrl+AltGr+9 is Ctrl+] on a
// German one), and alone it types the character as it is.
TEST(TerminalKeys, AltGrTypesItsCharacterAndKeepsCtrlChordsForTheShell) {
    using namespace kestro::TerminalKeys;
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool kept;
        QByteArray sent;
    } cases[] = {
        {Qt::Key_BracketRight, Qt::ControlModifier | Qt::GroupSwitchModifier, "\x1d", true, "\x1d"},
        {Qt::Key_Backslash, Qt::ControlModifier | Qt::GroupSwitchModifier, "\x1c", true, "\x1c"},
        {Qt::Key_At, Qt::ControlModifier | Qt::GroupSwitchModifier, "", true, QByteArray(1, '\0')},
        {Qt::Key_At, Qt::GroupSwitchModifier, "@", false, "@"},
        {Qt::Key_BraceLeft, Qt::GroupSwitchModifier, "{", false, "{"},
        {0x20ac, Qt::GroupSwitchModifier, "\u20ac", false, "\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
        const QKeyEvent override(QEvent::ShortcutOverride, c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(keepsShortcut(override, true), c.kept) << c.key;
        EXPECT_EQ(translate(press, true).bytes, c.sent) << c.key;
    }
}

// Programs ask what is on, and the kitty protocol keeps a stack of its
// settings for each screen.
TEST(TerminalKeys, TheProgramCanAskWhatItTurnedOn) {
    using namespace kestro::TerminalKeys;
    Keyboard k;
    EXPECT_EQ(k.ask("\x1b[?u"), "\x1b[?0u");
    EXPECT_EQ(k.ask("\x1b[?4m"), "\x1b[>4;0m");
    EXPECT_EQ(k.ask("\x1b[>4;2m\x1b[?4m"), "\x1b[>4;2m");
    // Flags this terminal does not honour are not reported on.
    EXPECT_EQ(k.ask("\x1b[>31u\x1b[?u"), "\x1b[?1u");
    // The alternate screen has a stack of its own.
    EXPECT_EQ(k.ask("\x1b[?1049h\x1b[?u"), "\x1b[?0u");
    EXPECT_FALSE(k.screen.keyModes().disambiguate);
    EXPECT_EQ(k.ask("\x1b[>1u\x1b[>0u\x1b[?u"), "\x1b[?0u");
    EXPECT_EQ(k.ask("\x1b[<u\x1b[?u"), "\x1b[?1u");
    EXPECT_EQ(k.ask("\x1b[<5u\x1b[?1049l\x1b[?u"), "\x1b[?1u");
    EXPECT_EQ(k.ask("\x1b[=0;1u\x1b[?u\x1b[=1;2u\x1b[?u\x1b[=1;3u\x1b[?u"), "\x1b[?0u\x1b[?1u\x1b[?0u");
    // A program that pushes without end does not grow the stack without end.
    std::string pushes;
    for (int i = 0; i < 10000; ++i)
        pushes += "\x1b[>1u";
    k.feed(pushes);
    EXPECT_EQ(k.ask(std::string("\x1b[<100u\x1b[?u")), "\x1b[?0u");
    // Answers are answers, never typed input.
    EXPECT_TRUE(k.typed.isEmpty());
}
