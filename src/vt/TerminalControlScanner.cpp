#include "vt/TerminalControlScanner.h"

#include <algorithm>
#include <cstring>

namespace kestro {

namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kSo = 0x0E;
constexpr unsigned char kSi = 0x0F;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kEsc = 0x1B;

// What DECCOLM does besides changing the width: the top/bottom and the
// left/right margins reset, the cursor homed, the screen erased.
constexpr char kColumnModeFollowUp[] = "\x1b[r\x1b[s\x1b[H\x1b[2J";

} // namespace

void TerminalControlScanner::start(const char* bytes, std::size_t length) {
    m_pos = bytes;
    m_end = bytes + length;
    m_nextEsc = m_nextSo = m_nextSi = nullptr;
}

// The next `byte` at or after the position (the end when there is none),
// searched again only once the position has passed the one found.
const char* TerminalControlScanner::nextOf(const char*& cached, char byte) {
    if (!cached || cached < m_pos) {
        const void* found = std::memchr(m_pos, byte, std::size_t(m_end - m_pos));
        cached = found ? static_cast<const char*>(found) : m_end;
    }
    return cached;
}

const char* TerminalControlScanner::next() {
    const bool graphics = decGraphics();
    const bool wasFaint = faint();
    while (m_pos < m_end) {
        if (m_state == State::Ground) {
            const char* esc = nextOf(m_nextEsc, char(kEsc));
            const char* shift = std::min(nextOf(m_nextSo, char(kSo)), nextOf(m_nextSi, char(kSi)));
            if (esc == m_end && shift == m_end) {
                m_pos = m_end;
                break;
            }
            const char* at = std::min(esc, shift);
            if (at == esc && skipCsi(esc)) {
                if (faint() != wasFaint)
                    break;
                continue;
            }
            m_pos = at + 1;
            if (at == esc)
                m_state = State::Escape;
            else
                control(static_cast<unsigned char>(*at));
        } else {
            if (m_state == State::Csi && m_started && !m_private) {
                // The parameters of a sequence of no interest (colours,
                // mostly): straight on to its final byte.
                const char* params = m_pos;
                while (m_pos < m_end && static_cast<unsigned char>(*m_pos) - 0x20u < 0x20u)
                    ++m_pos;
                keepParams(params, m_pos);
                if (m_pos == m_end)
                    break;
            }
            step(static_cast<unsigned char>(*m_pos++));
        }
        if (!m_followUp.empty() || decGraphics() != graphics || faint() != wasFaint)
            break;
    }
    if (m_swallow) {
        m_swallow = false;
        return m_pos - 1;
    }
    return m_pos;
}

// A CSI sequence that is no DEC private mode (colours, mostly) nor a save
// or restore, whole in the bytes at `esc`, is passed over at once, the scan
// staying in text.
bool TerminalControlScanner::skipCsi(const char* esc) {
    const char* p = esc + 1;
    if (m_end - p < 2 || p[0] != '[' || p[1] == '?')
        return false;
    ++p;
    while (p < m_end && static_cast<unsigned char>(*p) - 0x20u < 0x20u)
        ++p;
    if (p == m_end || static_cast<unsigned char>(*p) - 0x40u >= 0x3Fu || *p == 's' || *p == 'u')
        return false;
    if (*p == 'm')
        selectGraphicRendition(esc + 2, p);
    m_pos = p + 1;
    return true;
}

// The parameter bytes of a CSI that is no DEC private mode, kept for an
// SGR split between two pieces. An overlong one is no SGR of ours.
void TerminalControlScanner::keepParams(const char* from, const char* to) {
    constexpr std::size_t kMaxParams = 256;
    if (m_params.size() + std::size_t(to - from) > kMaxParams)
        m_plain = false;
    else
        m_params.append(from, std::size_t(to - from));
}

// Follows faint through the parameters of an SGR. The numbers of a colour
// (38, 48 or 58 with 5;n or 2;r;g;b) are no renditions; parameters with
// sub-parameters (38:2::r:g:b) carry theirs along.
void TerminalControlScanner::selectGraphicRendition(const char* p, const char* end) {
    if (!m_current.faint && !std::memchr(p, '2', std::size_t(end - p)))
        return;
    bool faint = m_current.faint;
    enum { None, Selector, Numbers } colour = None;
    int numbers = 0;
    for (;;) {
        int value = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            value = std::min(value * 10 + (*p - '0'), 100000);
        bool sub = false;
        while (p < end && *p == ':') {
            sub = true;
            for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            }
        }
        if (p < end && *p != ';')
            return; // a leader or an intermediate: no SGR
        if (colour == Selector) {
            colour = value == 5 || value == 2 ? Numbers : None;
            numbers = value == 5 ? 1 : 3;
        } else if (colour == Numbers) {
            if (--numbers == 0)
                colour = None;
        } else if ((value == 38 || value == 48 || value == 58) && !sub) {
            colour = Selector;
        } else if (value == 0 || value == 22) {
            faint = false;
        } else if (value == 2) {
            faint = true;
        }
        if (p == end)
            break;
        ++p;
    }
    m_current.faint = faint;
}

void TerminalControlScanner::control(unsigned char byte) {
    if (byte == kSo)
        m_current.shift = 1;
    else if (byte == kSi)
        m_current.shift = 0;
}

void TerminalControlScanner::step(unsigned char byte) {
    if (byte < 0x20) {
        if (byte == kEsc) {
            m_state = State::Escape;
        } else if (byte == kCan || byte == kSub || (m_state == State::String && byte == kBel)) {
            m_state = State::Ground;
        } else if (m_state != State::String) {
            control(byte);
        }
        return;
    }
    if (m_state == State::String || byte == 0x7F)
        return;
    if (byte >= 0x80) {
        m_state = State::Ground;
        return;
    }
    switch (m_state) {
    case State::Escape:
        if (byte == '[') {
            m_state = State::Csi;
            m_private = m_columnMode = m_saveMode = m_leftRightChange = m_started = m_hasParams = false;
            m_plain = true;
            m_param = 0;
            m_params.clear();
        } else if (byte == ']' || byte == 'P') {
            m_state = State::String;
        } else if (byte <= 0x2F) {
            m_state = State::EscapeIntermediate;
            m_intermediate = byte;
            m_intermediates = 1;
        } else {
            m_state = State::Ground;
            escapeFinal(byte);
        }
        break;
    case State::EscapeIntermediate:
        if (byte <= 0x2F) {
            ++m_intermediates;
            break;
        }
        m_state = State::Ground;
        // libvterm knows these three sets; it ignores other designations.
        if (m_intermediates == 1 && m_intermediate >= '(' && m_intermediate <= '+' &&
            (byte == '0' || byte == 'A' || byte == 'B'))
            m_current.sets[m_intermediate - '('] = char(byte);
        break;
    case State::Csi:
        if (!m_private && byte <= 0x3F && !(byte == '?' && !m_started)) {
            const char c = char(byte);
            keepParams(&c, &c + 1);
        }
        if (byte >= '0' && byte <= '9') {
            m_param = std::min(m_param * 10 + (byte - '0'), 100000);
            m_hasParams = true;
        } else if (byte == ';' || byte == ':') {
            endParam();
            m_hasParams = true;
        } else if (byte >= 0x3C && byte <= 0x3F) {
            if (!m_started && !m_private && byte == '?')
                m_private = true;
            else
                m_plain = false;
        } else if (byte <= 0x2F) {
            m_plain = false;
        } else {
            m_state = State::Ground;
            csiFinal(byte);
        }
        m_started = true;
        break;
    case State::Ground:
    case State::String: break;
    }
}

void TerminalControlScanner::endParam() {
    if (m_private && m_plain) {
        if (m_param == 3)
            m_columnMode = true;
        else if (m_param == 1048 || m_param == 1049)
            m_saveMode = true;
        else if (m_param == 69)
            m_leftRightChange = true;
    }
    m_param = 0;
}

void TerminalControlScanner::csiFinal(unsigned char byte) {
    endParam();
    if (!m_private) {
        if (byte == 'm' && m_plain)
            selectGraphicRendition(m_params.data(), m_params.data() + m_params.size());
        if (m_plain && !m_hasParams && !m_leftRightMode && (byte == 's' || byte == 'u')) {
            m_swallow = true;
            m_followUp += "\x18\x1b";
            m_followUp += byte == 's' ? '7' : '8';
            if (byte == 's')
                m_saved = m_current;
            else
                restore();
        }
        return;
    }
    if (!m_plain || (byte != 'h' && byte != 'l'))
        return;
    if (m_leftRightChange)
        m_leftRightMode = byte == 'h';
    // libvterm saves and restores the cursor of modes 1048 and 1049 in the
    // same place as DECSC's.
    if (m_saveMode) {
        if (byte == 'h')
            m_saved = m_current;
        else
            restore();
    }
    if (m_columnMode)
        m_followUp += kColumnModeFollowUp;
}

void TerminalControlScanner::escapeFinal(unsigned char byte) {
    switch (byte) {
    case '7': m_saved = m_current; break;
    case '8': restore(); break;
    case 'c': // RIS; the saved cursor stays
        m_current = Charsets{};
        m_leftRightMode = false;
        break;
    case 'n': m_current.shift = 2; break;
    case 'o': m_current.shift = 3; break;
    default: break;
    }
}

void TerminalControlScanner::restore() {
    m_current = m_saved;
    for (int g = 0; g < 4; ++g) {
        m_followUp += char(kEsc);
        m_followUp += char('(' + g);
        m_followUp += m_current.sets[g];
    }
    switch (m_current.shift) {
    case 0: m_followUp += char(kSi); break;
    case 1: m_followUp += char(kSo); break;
    case 2: m_followUp += "\x1bn"; break;
    default: m_followUp += "\x1bo"; break;
    }
}

} // namespace kestro
