// What the parser hands on for text and control sequences, whole and split
// between writes at every byte.
#include "vt/TerminalParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kestro;

namespace {

// Writes down every call, joining the text of neighbouring print calls (the
// parser may hand one run on in pieces when it is split between writes).
class Recorder : public TerminalParser::Handler {
public:
    std::string log;

    void printAscii(const char* text, std::size_t length) override { text_(std::string(text, length)); }
    void print(char32_t ch) override { text_("U+" + std::to_string(std::uint32_t(ch))); }
    void execute(char32_t control) override { event("exec " + std::to_string(std::uint32_t(control))); }
    void escape(const TerminalSequence& seq) override { event("esc " + describe(seq)); }
    void csi(const TerminalSequence& seq) override { event("csi " + describe(seq)); }
    void osc(std::string_view text) override { event("osc " + std::string(text)); }
    void dcs(const TerminalSequence& seq, std::string_view data) override {
        event("dcs " + describe(seq) + " " + std::string(data));
    }

private:
    void text_(const std::string& text) {
        if (!m_inText)
            log += "text ";
        log += text;
        m_inText = true;
    }
    void event(const std::string& what) {
        if (m_inText)
            log += '\n';
        m_inText = false;
        log += what + '\n';
    }
    static std::string describe(const TerminalSequence& seq) {
        std::string out;
        if (seq.leader)
            out += seq.leader;
        for (int i = 0; i < seq.count; ++i) {
            if (i > 0)
                out += seq.isSub(i) ? ':' : ';';
            out += seq.values[i] < 0 ? std::string("_") : std::to_string(seq.values[i]);
        }
        if (seq.intermediate)
            out += seq.intermediate;
        return out + seq.final;
    }
    bool m_inText = false;
};

std::string parse(const std::string& input) {
    Recorder recorder;
    TerminalParser parser(recorder);
    parser.feed(input.data(), input.size());
    return recorder.log;
}

// The same input in two writes, split at `at`.
std::string parseSplit(const std::string& input, std::size_t at) {
    Recorder recorder;
    TerminalParser parser(recorder);
    parser.feed(input.data(), at);
    parser.feed(input.data() + at, input.size() - at);
    return recorder.log;
}

} // namespace

TEST(TerminalParser, HandsOnTextAndSequencesTheSameHoweverTheyAreSplit) {
    const struct {
        const char* name;
        std::string input;
        std::string log;
    } cases[] = {
        {"colour runs", "\x1b[1;31mred\x1b[0m \x1b[38;5;208mx", "csi 1;31m\ntext red\ncsi 0m\ntext  \ncsi 38;5;208m\ntext x"},
        {"sub-parameters and empty ones", "\x1b[38:2::10:20:30m\x1b[;5H", "csi 38:2:_:10:20:30m\ncsi _;5H\n"},
        {"a number saturates", "\x1b[123456789;70000b", "csi 65535;65535b\n"},
        {"a leader, then an intermediate", "\x1b[?1049h\x1b[2 q", "csi ?1049h\ncsi 2 q\n"},
        {"parameters past the cap are dropped",
         "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33;34m",
         "csi 1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32m\n"},
        {"controls inside a sequence act", "\x1b[3\r1m", "exec 13\ncsi 31m\n"},
        {"a cancelled sequence", "\x1b[12\x18x", "text x"},
        // Runs longer than sixteen bytes, ended by every kind of byte that
        // is not printable ASCII.
        {"a long run ended by a control", "0123456789abcdefghijklmnopq\r\n",
         "text 0123456789abcdefghijklmnopq\nexec 13\nexec 10\n"},
        {"by DEL", "0123456789abcdefghij\x7f" "0123456789abcdefghij",
         "text 0123456789abcdefghij\nexec 127\ntext 0123456789abcdefghij"},
        {"by UTF-8", "0123456789abcdefghijklmnopqrstuvwxyz\xc3\xa9!", "text 0123456789abcdefghijklmnopqrstuvwxyzU+233!"},
        {"by a stray byte", "0123456789abcdef\xff" "0123456789abcdef", "text 0123456789abcdefU+65533" "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.input), c.log) << c.name;
        for (std::size_t at = 0; at <= c.input.size(); ++at)
            EXPECT_EQ(parseSplit(c.input, at), c.log) << c.name << ", split at " << at;
    }
}

// A run of printable bytes ends exactly before the first other byte,
// wherever it falls in a block of sixteen, and every byte of it is printed.
TEST(TerminalParser, ARunEndsAtTheFirstByteThatIsNotPrintable) {
    for (const char stop : {'\0', '\x1f', '\x7f', '\x80', '\xff'}) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string input(48, 'y');
            input[at] = stop;
            const std::string log = parse(input);
            const std::string run = "text " + std::string(at, 'y');
            if (at > 0) {
                EXPECT_EQ(log.substr(0, run.size()), run) << int(stop) << " at " << at;
                EXPECT_NE(log[run.size()], 'y') << int(stop) << " at " << at;
            }
            EXPECT_EQ(std::count(log.begin(), log.end(), 'y'), 47) << int(stop) << " at " << at;
        }
    }
}
