#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace kestro {

// Follows, in the bytes on their way to libvterm, the few controls libvterm
// 0.1.4 leaves out or handles only in part, so that the screen can finish
// them:
// - DECCOLM (CSI ? 3 h / l, also in a list of modes): the width stays, but
//   the screen is erased, the cursor homed and the margins reset;
// - the character sets: designations of G0–G3 (ESC ( ) * + with 0, A or B),
//   the shifts (SI, SO, LS2, LS3) and their reset (RIS). DECSC (ESC 7) and
//   mode 1048/1049 set save them with the cursor, DECRC (ESC 8) and the reset
//   of those modes restore them; libvterm keeps only the cursor and the pen.
// - SCOSC and SCORC (CSI s and CSI u while DECLRMM, mode 69, is off):
//   libvterm takes CSI s for DECSLRM whatever the mode, homing the cursor,
//   and ignores CSI u. Their final byte is kept from libvterm, which is told
//   to cancel the sequence (CAN) and given DECSC or DECRC instead.
// - faint text (SGR 2, ended by SGR 22 or 0), which libvterm drops; it is
//   saved and restored with the cursor like the character sets.
//
// Its own parse mirrors libvterm's: C0 controls inside a sequence act,
// CAN and SUB cancel it, ESC starts a new one, OSC and DCS strings end at
// BEL, CAN, SUB or ESC. Plain text is skipped with memchr. A sequence may be
// split between two calls of start()/next(): the state carries over.
//
//   scanner.start(bytes, length);
//   while (scanner.position() < end) {
//       const char* from = scanner.position();
//       const char* to = scanner.next();
//       parse(from, to - from);
//       parse(scanner.takeFollowUp());
//   }
class TerminalControlScanner {
public:
    // The bytes to scan next.
    void start(const char* bytes, std::size_t length);
    const char* position() const { return m_pos; }
    // Scans on to just past the next control after which the parser needs
    // bytes of takeFollowUp(), or after which decGraphics() or faint() changed; else to
    // the end of the bytes. Answers where the parser's bytes end: before
    // position() when the control's final byte is kept from it.
    const char* next();
    // Bytes to hand the parser right after those up to next() (empty for
    // none): the saved designations and shift after a restore, the erase
    // and homing of DECCOLM.
    std::string takeFollowUp() { return std::exchange(m_followUp, {}); }

    // Whether characters now come from the DEC special graphics set.
    bool decGraphics() const { return m_current.sets[m_current.shift] == '0'; }
    // Whether characters are now written faint.
    bool faint() const { return m_current.faint; }

private:
    enum class State : unsigned char { Ground, Escape, EscapeIntermediate, Csi, String };
    struct Charsets {
        char sets[4] = {'B', 'B', 'B', 'B'};
        unsigned char shift = 0;
        bool faint = false;
    };

    // Acts on one byte of a sequence.
    void step(unsigned char byte);
    bool skipCsi(const char* esc);
    void control(unsigned char byte);
    void escapeFinal(unsigned char byte);
    void csiFinal(unsigned char byte);
    void endParam();
    void keepParams(const char* from, const char* to);
    void selectGraphicRendition(const char* params, const char* end);
    void restore();
    const char* nextOf(const char*& cached, char byte);

    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    const char* m_nextEsc = nullptr;
    const char* m_nextSo = nullptr;
    const char* m_nextSi = nullptr;

    State m_state = State::Ground;
    // The sequence under way.
    unsigned char m_intermediate = 0;
    int m_intermediates = 0;
    bool m_private = false;
    bool m_plain = true; // no intermediates or odd bytes among the parameters
    bool m_started = false;
    bool m_hasParams = false;
    int m_param = 0;
    const char* m_paramsStart = nullptr;
    std::string m_params; // of a CSI split between two calls
    bool m_columnMode = false;
    bool m_saveMode = false;
    bool m_leftRightChange = false;
    bool m_leftRightMode = false; // DECLRMM
    bool m_swallow = false;

    Charsets m_current;
    Charsets m_saved;
    std::string m_followUp;
};

} // namespace kestro
