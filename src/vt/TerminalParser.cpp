#include "vt/TerminalParser.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEsc = 0x1B;

bool isC0(char32_t ch) { return ch < 0x20; }
bool isC1(char32_t ch) { return ch >= 0x80 && ch <= 0x9F; }
bool isIntermediate(char32_t ch) { return ch >= 0x20 && ch <= 0x2F; }
bool isParamByte(char32_t ch) { return (ch >= '0' && ch <= '9') || ch == ':' || ch == ';'; }
bool isLeader(char32_t ch) { return ch >= 0x3C && ch <= 0x3F; }
bool isFinal(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }

// The end of the run of printable ASCII (0x20–0x7E) that starts at `p`.
const unsigned char* printableRunEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: as signed bytes, printable ones are above
    // 0x1F (bytes from 0x80 are negative) and not DEL.
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i printable = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmpgt_epi8(bytes, controls));
        const auto mask = unsigned(_mm_movemask_epi8(printable));
        if (mask != 0xFFFF)
            return p + std::countr_one(mask);
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x7F)
        ++p;
    return p;
}

} // namespace

void TerminalParser::reset() {
    m_state = State::Ground;
    m_need = 0;
    clearSequence();
    m_string.clear();
}

void TerminalParser::feed(const char* bytes, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + length;
    while (p < end) {
        if (m_need == 0 && m_state == State::Ground) {
            // Runs of printable ASCII, most of what programs write, go to
            // the screen in one call.
            const auto* run = p;
            p = printableRunEnd(p, end);
            if (p != run)
                m_handler.printAscii(reinterpret_cast<const char*>(run), std::size_t(p - run));
            if (p == end)
                break;
            // ESC [ : what ESC and then [ would do, at once.
            if (*p == kEsc && p + 1 < end && p[1] == '[') {
                m_string.clear();
                clearSequence();
                m_state = State::CsiEntry;
                p += 2;
                continue;
            }
        } else if (m_need == 0 && (m_state == State::CsiEntry || m_state == State::CsiParam)) {
            // The numbers of a control sequence and its final byte, the
            // bulk of colour output, without the general step.
            const auto* numbers = p;
            int value = m_value;
            while (p < end) {
                const unsigned digit = unsigned(*p) - '0';
                if (digit <= 9) {
                    value = value < 0 ? int(digit) : std::min(value * 10 + int(digit), TerminalSequence::kMaxValue);
                } else if (*p == ';' || *p == ':') {
                    m_value = value;
                    finishParam();
                    value = -1;
                    m_nextIsSub = *p == ':';
                } else {
                    break;
                }
                ++p;
            }
            m_value = value;
            if (p != numbers) {
                m_paramStarted = true;
                m_state = State::CsiParam;
            }
            if (p == end)
                break;
            if (isFinal(*p)) {
                m_state = State::Ground;
                if (m_paramStarted)
                    finishParam();
                m_seq.final = char(*p++);
                m_handler.csi(m_seq);
                continue;
            }
        }
        const unsigned char byte = *p++;
        if (byte >= 0x80 || m_need)
            decode(byte);
        else
            step(byte);
    }
}

// UTF-8, with each maximal invalid subsequence replaced by one U+FFFD: a
// byte that cannot continue the character under way ends it (as U+FFFD)
// and is read again on its own.
void TerminalParser::decode(unsigned char byte) {
    if (m_need) {
        if (byte >= m_low && byte <= m_high) {
            m_code = (m_code << 6) | (byte & 0x3F);
            m_low = 0x80;
            m_high = 0xBF;
            // A C1 control written as a character is ignored: it prints
            // nothing and starts nothing. Text encoded twice is full of
            // them, and acting on one (a string start) would swallow the
            // rest of the text.
            if (--m_need == 0 && !isC1(m_code))
                step(m_code);
            return;
        }
        m_need = 0;
        step(kReplacement);
        if (byte < 0x80) {
            step(byte);
            return;
        }
    }
    m_low = 0x80;
    m_high = 0xBF;
    if (byte < 0x80) {
        step(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        m_need = 1;
        m_code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_need = 2;
        m_code = byte & 0x0F;
        if (byte == 0xE0)
            m_low = 0xA0; // no overlong forms
        else if (byte == 0xED)
            m_high = 0x9F; // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_need = 3;
        m_code = byte & 0x07;
        if (byte == 0xF0)
            m_low = 0x90;
        else if (byte == 0xF4)
            m_high = 0x8F; // nothing past U+10FFFF
    } else {
        step(kReplacement); // a stray continuation byte, C0, C1, F5–FF
    }
}

void TerminalParser::clearSequence() {
    m_seq.leader = 0;
    m_seq.intermediate = 0;
    m_seq.intermediate2 = 0;
    m_seq.final = 0;
    m_seq.count = 0;
    m_seq.subMask = 0;
    m_paramStarted = false;
    m_value = -1;
    m_nextIsSub = false;
    m_tooManyIntermediates = false;
}

void TerminalParser::enter(State state) {
    m_state = state;
    switch (state) {
    case State::Escape:
    case State::CsiEntry:
    case State::DcsEntry: clearSequence(); break;
    case State::OscString:
    case State::DcsPassthrough:
        m_string.clear();
        m_stringCut = false;
        break;
    default: break;
    }
}

void TerminalParser::collect(char byte) {
    if (!m_seq.intermediate)
        m_seq.intermediate = byte;
    else if (!m_seq.intermediate2)
        m_seq.intermediate2 = byte;
    else
        m_tooManyIntermediates = true;
}

void TerminalParser::finishParam() {
    if (m_seq.count < TerminalSequence::kMaxParams) {
        m_seq.values[m_seq.count] = m_value;
        if (m_nextIsSub)
            m_seq.subMask |= 1u << m_seq.count;
        ++m_seq.count;
    }
    m_value = -1;
}

void TerminalParser::param(char byte) {
    m_paramStarted = true;
    if (byte >= '0' && byte <= '9') {
        const int digit = byte - '0';
        m_value = m_value < 0 ? digit : m_value * 10 + digit;
        if (m_value > TerminalSequence::kMaxValue)
            m_value = TerminalSequence::kMaxValue;
        return;
    }
    finishParam();
    m_nextIsSub = byte == ':';
}

void TerminalParser::appendString(char32_t ch) {
    const bool clipboard = m_state == State::OscString && m_string.starts_with("52;");
    if (m_string.size() + 4 > (clipboard ? kMaxClipboardString : kMaxString)) {
        m_stringCut = true;
        return;
    }
    if (ch < 0x80) {
        m_string.push_back(char(ch));
    } else if (ch < 0x800) {
        m_string.push_back(char(0xC0 | (ch >> 6)));
        m_string.push_back(char(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        m_string.push_back(char(0xE0 | (ch >> 12)));
        m_string.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
        m_string.push_back(char(0x80 | (ch & 0x3F)));
    } else {
        m_string.push_back(char(0xF0 | (ch >> 18)));
        m_string.push_back(char(0x80 | ((ch >> 12) & 0x3F)));
        m_string.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
        m_string.push_back(char(0x80 | (ch & 0x3F)));
    }
}

// Ends an operating system command or device control string that is under
// way, as the string terminator, BEL or a new escape does.
void TerminalParser::endString(bool bell) {
    m_endedWithBell = bell;
    if (m_state == State::OscString)
        m_handler.osc(m_string);
    else if (m_state == State::DcsPassthrough && !m_tooManyIntermediates)
        m_handler.dcs(m_seq, m_string);
    m_string.clear();
    // A clipboard's worth of string is not kept for the next one.
    if (m_string.capacity() > 2 * kMaxString)
        m_string.shrink_to_fit();
    m_stringCut = false;
}

// What acts the same in every state: CAN and SUB cancel, ESC starts anew.
void TerminalParser::anywhere(char32_t ch) {
    if (ch == kEsc) {
        endString();
        enter(State::Escape);
        return;
    }
    m_state = State::Ground;
    m_string.clear();
}

void TerminalParser::step(char32_t ch) {
    if (ch == 0x18 || ch == 0x1A || ch == kEsc) {
        anywhere(ch);
        return;
    }
    switch (m_state) {
    case State::Ground:
        // DEL prints nothing, but the handler hears of it: it ends what
        // a repeat would copy, as any control does.
        if (isC0(ch) || ch == 0x7F)
            m_handler.execute(ch);
        else if (ch < 0x80) {
            const char c = char(ch);
            m_handler.printAscii(&c, 1);
        } else {
            m_handler.print(ch);
        }
        return;

    case State::Escape:
    case State::EscapeIntermediate:
        if (isC0(ch)) {
            m_handler.execute(ch);
        } else if (isIntermediate(ch)) {
            collect(char(ch));
            m_state = State::EscapeIntermediate;
        } else if (ch >= 0x30 && ch <= 0x7E) {
            if (m_state == State::Escape) {
                switch (ch) {
                case '[': enter(State::CsiEntry); return;
                case ']': enter(State::OscString); return;
                case 'P': enter(State::DcsEntry); return;
                case 'X':
                case '^':
                case '_': enter(State::IgnoredString); return;
                default: break;
                }
            }
            m_seq.final = char(ch);
            m_state = State::Ground;
            if (!m_tooManyIntermediates)
                m_handler.escape(m_seq);
        }
        return;

    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
    case State::CsiIgnore:
        if (isC0(ch)) {
            m_handler.execute(ch);
            return;
        }
        if (ch >= 0x80 || ch == 0x7F)
            return;
        if (isFinal(ch)) {
            const bool ignore = m_state == State::CsiIgnore || m_tooManyIntermediates;
            m_state = State::Ground;
            if (ignore)
                return;
            if (m_paramStarted)
                finishParam();
            m_seq.final = char(ch);
            m_handler.csi(m_seq);
            return;
        }
        if (m_state == State::CsiIgnore)
            return;
        if (isIntermediate(ch)) {
            collect(char(ch));
            m_state = State::CsiIntermediate;
        } else if (m_state == State::CsiIntermediate) {
            m_state = State::CsiIgnore; // a parameter byte after an intermediate
        } else if (isParamByte(ch)) {
            param(char(ch));
            m_state = State::CsiParam;
        } else if (isLeader(ch) && m_state == State::CsiEntry) {
            m_seq.leader = char(ch);
            m_state = State::CsiParam;
        } else {
            m_state = State::CsiIgnore;
        }
        return;

    case State::OscString:
        if (ch == 0x07) {
            endString(true);
            m_state = State::Ground;
        } else if (!isC0(ch) && ch != 0x7F) {
            appendString(ch);
        }
        return;

    case State::DcsEntry:
    case State::DcsParam:
    case State::DcsIntermediate:
    case State::DcsIgnore:
        if (isC0(ch) || ch >= 0x80 || ch == 0x7F || m_state == State::DcsIgnore)
            return;
        if (isFinal(ch)) {
            if (m_paramStarted)
                finishParam();
            m_seq.final = char(ch);
            enter(State::DcsPassthrough);
        } else if (isIntermediate(ch)) {
            collect(char(ch));
            m_state = State::DcsIntermediate;
        } else if (m_state == State::DcsIntermediate) {
            m_state = State::DcsIgnore;
        } else if (isParamByte(ch)) {
            param(char(ch));
            m_state = State::DcsParam;
        } else if (isLeader(ch) && m_state == State::DcsEntry) {
            m_seq.leader = char(ch);
            m_state = State::DcsParam;
        } else {
            m_state = State::DcsIgnore;
        }
        return;

    case State::DcsPassthrough:
        if (ch != 0x7F)
            appendString(ch);
        return;

    case State::IgnoredString: return;
    }
}

} // namespace kestro
