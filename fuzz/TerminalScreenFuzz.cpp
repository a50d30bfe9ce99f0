// libFuzzer target for the terminal model: any byte stream, written in
// pieces of any size, between resizes and read-backs of everything a view
// or a snapshot reads, must neither crash nor hang nor trip a sanitizer.
//
// The first four bytes of an input seed the choice of pieces, resizes,
// read-backs and input events; the rest is what the program writes. So a
// recorded stream with four bytes in front is a seed.
#include "vt/TerminalScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kestro;

namespace {

class Choices {
public:
    explicit Choices(std::uint32_t seed) : m_state(seed | 1) {}
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint32_t m_state;
};

void readBack(TerminalScreen& s, Choices& choices) {
    const int lines = s.historySize() + s.rows();
    switch (choices.below(4)) {
    case 0: {
        const auto& line = s.lineAt(choices.below(lines));
        (void)s.lineText(line, choices.below(s.cols() + 1) - 1, choices.below(s.cols() + 2) - 1);
        for (const auto& cell : line.cells)
            (void)s.cellText(cell);
        break;
    }
    case 1: {
        const std::int64_t base = s.historyBase();
        (void)s.textBetween(base + choices.below(lines + 2) - 1, choices.below(s.cols() + 2) - 1,
                            base + choices.below(lines + 2) - 1, choices.below(s.cols() + 2) - 1);
        break;
    }
    case 2: (void)s.normalBufferText(); break;
    default: {
        const auto damage = s.takeDamage();
        for (int r = std::max(damage.firstRow, 0); r <= damage.lastRow && r < s.rows(); ++r)
            (void)s.lineText(s.row(r));
        (void)s.cursorRow();
        (void)s.cursorCol();
        break;
    }
    }
}

void sendInput(TerminalScreen& s, Choices& choices) {
    switch (choices.below(5)) {
    case 0: s.sendKey(TerminalKeys::Key(choices.below(int(TerminalKeys::Key::F1) + 14)), choices.below(8)); break;
    case 1: s.sendChar(char32_t(choices.below(0x11000)), choices.below(8)); break;
    case 2: s.mouseMove(choices.below(s.rows() + 2) - 1, choices.below(s.cols() + 2) - 1, choices.below(8)); break;
    case 3: s.mouseButton(choices.below(9), choices.below(2) == 0, choices.below(8)); break;
    default:
        s.startPaste();
        s.endPaste();
        s.focusIn();
        s.focusOut();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    Choices choices(std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                    std::uint32_t(data[3]) << 24);
    data += 4;
    size -= 4;

    TerminalScreen screen(1 + choices.below(40), 1 + choices.below(120), choices.below(200));
    std::size_t replies = 0;
    screen.onOutput = [&replies](const char*, std::size_t n) { replies += n; };
    screen.onTitle = [](const QString&) {};
    screen.onBell = [] {};

    const char* bytes = reinterpret_cast<const char*>(data);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + std::size_t(choices.below(choices.below(8) ? 64 : 4096)));
        screen.write(bytes + at, piece);
        at += piece;
        const int what = choices.below(32);
        if (what == 0)
            screen.resize(1 + choices.below(60), 1 + choices.below(choices.below(4) ? 200 : 1000));
        else if (what == 1)
            screen.resize(1, 1);
        else if (what < 6)
            readBack(screen, choices);
        else if (what < 8)
            sendInput(screen, choices);
    }
    for (int i = 0; i < screen.historySize() + screen.rows(); ++i)
        (void)screen.lineText(screen.lineAt(i));
    (void)screen.normalBufferText();
    return 0;
}
