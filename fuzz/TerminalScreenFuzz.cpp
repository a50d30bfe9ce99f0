// libFuzzer target for the terminal model: any byte stream, written in
// pieces of any size, between resizes and read-backs of everything a view
// or a snapshot reads, must neither crash nor hang nor trip a sanitizer.
// The view's reads are made as a view scrolled back makes them: through a
// viewport and a selection that hear of the output only now and then, as a
// view hears of it once a frame, and are read from in between.
//
// The first four bytes of an input seed the choice of pieces, resizes,
// read-backs and input events; the rest is what the program writes. So a
// recorded stream with four bytes in front is a seed.
#include "FuzzChoices.h"
#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"
#include "vt/TerminalViewport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kestro;

namespace {

// What a view of the screen keeps across writes.
struct View {
    TerminalViewport viewport;
    TerminalSelection selection;
    // The offset as of the last frame, which the output may since have
    // left pointing past the scrollback.
    int heardOffset = 0;

    TerminalPoint pointAt(const TerminalScreen& s, FuzzChoices& choices) const {
        return {viewport.topLine(s) + choices.below(s.rows() + 2) - 1, choices.below(s.cols() + 2) - 1};
    }

    // A frame: what the view does on hearing of the output, then paints.
    void frame(TerminalScreen& s) {
        const auto damage = s.takeDamage();
        selection.keepWithin(s);
        viewport.follow(s, damage.scrolledOut);
        heardOffset = viewport.offset(s);
        paint(s);
    }

    // The rows as the painter reads them, at whatever the view last heard.
    void paint(const TerminalScreen& s) const {
        const std::int64_t top = viewport.topLine(s);
        for (int r = 0; r < s.rows(); ++r) {
            const TerminalLine& line = s.lineAt(viewport.lineIndex(s, r));
            const int cells = std::min<int>(s.cols(), int(line.cells.size()));
            for (int c = 0; c < cells; ++c)
                (void)s.cellText(line.cells[std::size_t(c)]);
            (void)selection.columnsOn(top + r, s.cols());
            (void)s.lineText(s.lineAt(s.historySize() - heardOffset + r));
        }
    }

    void act(TerminalScreen& s, FuzzChoices& choices) {
        switch (choices.below(5)) {
        case 0: viewport.scrollBy(s, choices.below(2 * s.historySize() + 3) - s.historySize() - 1); break;
        case 1: viewport.scrollBy(s, s.historySize()); break;
        case 2:
            selection.begin(s, pointAt(s, choices), TerminalSelection::Unit(choices.below(3)));
            break;
        case 3:
            selection.extend(s, pointAt(s, choices));
            (void)selection.text(s);
            break;
        default: selection.selectAll(s); break;
        }
        heardOffset = viewport.offset(s);
    }
};

void readBack(TerminalScreen& s, View& view, FuzzChoices& choices) {
    const int lines = s.historySize() + s.rows();
    switch (choices.below(6)) {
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
    case 3: view.paint(s); break;
    case 4: view.frame(s); break;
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

void sendInput(TerminalScreen& s, FuzzChoices& choices) {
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
    if (size < FuzzChoices::seedSize)
        return 0;
    FuzzChoices choices(data);
    data += FuzzChoices::seedSize;
    size -= FuzzChoices::seedSize;

    TerminalScreen screen(1 + choices.below(40), 1 + choices.below(120), choices.below(200));
    std::size_t replies = 0;
    screen.onOutput = [&replies](const char*, std::size_t n) { replies += n; };
    screen.onTitle = [](const QString&) {};
    screen.onBell = [] {};

    View view;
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
            readBack(screen, view, choices);
        else if (what < 8)
            sendInput(screen, choices);
        else if (what < 10)
            view.act(screen, choices);
    }
    view.paint(screen);
    view.frame(screen);
    for (int i = 0; i < screen.historySize() + screen.rows(); ++i)
        (void)screen.lineText(screen.lineAt(i));
    (void)screen.normalBufferText();
    return 0;
}
