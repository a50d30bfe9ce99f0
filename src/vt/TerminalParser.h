#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro {

// A control sequence as the parser read it: the private marker, the
// intermediate bytes, the final byte and the numbers. Numbers after a colon
// are sub-parameters of the number before them (`38:2::1:2:3`).
struct TerminalSequence {
    // Parameters and sub-parameters kept; further ones are dropped.
    static constexpr int kMaxParams = 32;
    // Each number saturates here.
    static constexpr int kMaxValue = 65535;

    char leader = 0; // '<', '=', '>' or '?' before the numbers, else 0
    char intermediate = 0; // the first intermediate byte (' ' to '/'), else 0
    char intermediate2 = 0; // a second one
    char final = 0;
    int count = 0;
    int values[kMaxParams];     // -1 for an empty parameter
    std::uint32_t subMask = 0;  // bit i: values[i] followed a colon

    // Parameter i, or `fallback` when it is missing or empty (and, with
    // `zeroIsDefault`, zero).
    int param(int i, int fallback, bool zeroIsDefault = true) const {
        if (i >= count || values[i] < 0 || (zeroIsDefault && values[i] == 0))
            return fallback;
        return values[i];
    }
    bool isSub(int i) const { return i < count && (subMask >> i & 1u); }
};

// The byte-level state machine of VT500-series terminals: ground, escape,
// control sequences, operating system commands, device control strings and
// the strings that are ignored (SOS, PM, APC), the C1 controls in their
// 7-bit form (ESC + letter). Input is UTF-8: a character split between two
// feeds is joined, every invalid sequence (a raw 8-bit C1 byte among them)
// becomes one U+FFFD, and U+0080–U+009F written as characters are ignored,
// as xterm ignores them in UTF-8.
//
// Nothing here grows with the input: parameters are capped in count and
// value, strings in length (what is past the cap is dropped, and the
// handler can tell).
class TerminalParser {
public:
    static constexpr std::size_t kMaxString = 8192;
    // A clipboard write (OSC 52) carries its text in base64: its string may
    // hold that of kMaxClipboardBytes of text, with room for its selector.
    static constexpr std::size_t kMaxClipboardBytes = 1024 * 1024;
    static constexpr std::size_t kMaxClipboardString = (kMaxClipboardBytes + 2) / 3 * 4 + 64;

    class Handler {
    public:
        virtual ~Handler() = default;
        // Printable ASCII, 0x20–0x7E, in one run.
        virtual void printAscii(const char* text, std::size_t length) = 0;
        // Another printable character.
        virtual void print(char32_t ch) = 0;
        // A C0 control, or DEL (which does nothing on the screen).
        virtual void execute(char32_t control) = 0;
        virtual void escape(const TerminalSequence& seq) = 0;
        virtual void csi(const TerminalSequence& seq) = 0;
        // The text of an operating system command (UTF-8).
        virtual void osc(std::string_view text) = 0;
        virtual void dcs(const TerminalSequence& seq, std::string_view data) = 0;
    };

    explicit TerminalParser(Handler& handler) : m_handler(handler) {}

    void feed(const char* bytes, std::size_t length);
    // Back to the ground state, dropping a sequence or character under way.
    void reset();
    // While the handler is given an operating system command: whether BEL
    // ended it (an answer ends the same way) rather than the string terminator.
    bool stringEndedWithBell() const { return m_endedWithBell; }
    // Likewise: whether the string ran past its cap and lost its end.
    bool stringCut() const { return m_stringCut; }

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        IgnoredString,
    };

    // One character after UTF-8 decoding (below 0x80 also raw bytes).
    void step(char32_t ch);
    void decode(unsigned char byte);
    void anywhere(char32_t ch);
    void enter(State state);
    void clearSequence();
    void collect(char byte);
    void param(char byte);
    void finishParam();
    void appendString(char32_t ch);
    void endString(bool bell = false);

    Handler& m_handler;
    State m_state = State::Ground;

    // The UTF-8 character under way.
    char32_t m_code = 0;
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;

    TerminalSequence m_seq;
    bool m_paramStarted = false;
    int m_value = -1;
    bool m_nextIsSub = false;
    bool m_tooManyIntermediates = false;
    std::string m_string;
    bool m_endedWithBell = false;
    bool m_stringCut = false;
};

} // namespace kestro
