#pragma once

#include "vt/TerminalScreen.h"

#include <algorithm>
#include <cstdint>

namespace kestro {

// How far a view of a screen is scrolled back: the number of scrollback
// lines above the live screen's top row that it shows. A view scrolled back
// stays on the lines it shows while output pushes more into the scrollback,
// and never reaches past the scrollback that is left: a program may clear it
// (`clear` does, on every run), a resize may take lines back onto the screen
// or re-flow them into fewer, a full scrollback drops its oldest lines.
//
// Every answer is measured against the screen as it is now, so a view that
// paints before it has heard of the latest output still asks only for lines
// that exist.
//
//   TerminalViewport viewport;
//   viewport.scrollBy(screen, 3);                      // the wheel, back
//   const auto damage = screen.takeDamage();
//   if (viewport.follow(screen, damage.scrolledOut))   // after output
//       repaintAll();
//   const TerminalLine& top = screen.lineAt(viewport.lineIndex(screen, 0));
class TerminalViewport {
public:
    // Lines scrolled back, within the scrollback the screen keeps now.
    int offset(const TerminalScreen& screen) const { return std::clamp(m_offset, 0, maxOffset(screen)); }
    bool scrolledBack(const TerminalScreen& screen) const { return offset(screen) > 0; }

    // Scrolls `lines` back (forward when negative), as far as the screen
    // allows; a screen showing the alternate buffer has nothing to scroll
    // back to. Answers whether the view moved.
    bool scrollBy(const TerminalScreen& screen, int lines) {
        const int from = offset(screen);
        const int to = std::clamp(from + lines, 0, screen.altScreen() ? 0 : maxOffset(screen));
        m_offset = to;
        return to != from;
    }
    void scrollToBottom() { m_offset = 0; }

    // After output that pushed `scrolledOut` lines into the scrollback: a
    // view scrolled back moves with its lines, a view on the live screen
    // stays there. Answers whether every row of the view is to be drawn
    // anew (its lines moved, or the scrollback under it shrank).
    bool follow(const TerminalScreen& screen, int scrolledOut) {
        if (m_offset <= 0) {
            m_offset = 0;
            return false;
        }
        const int was = m_offset;
        m_offset = std::clamp(m_offset + std::max(scrolledOut, 0), 0, maxOffset(screen));
        return scrolledOut > 0 || m_offset != was;
    }

    // Brings the kept offset within the scrollback left (after a resize).
    void clamp(const TerminalScreen& screen) { m_offset = offset(screen); }

    // The index, for TerminalScreen::lineAt, of row `viewRow` of the view.
    int lineIndex(const TerminalScreen& screen, int viewRow) const {
        return screen.historySize() - offset(screen) + viewRow;
    }
    // The absolute line number of the view's top row.
    std::int64_t topLine(const TerminalScreen& screen) const { return screen.historyBase() + lineIndex(screen, 0); }

private:
    static int maxOffset(const TerminalScreen& screen) { return screen.historySize(); }

    int m_offset = 0;
};

} // namespace kestro
