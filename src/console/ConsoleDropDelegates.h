#pragma once

#include "console/ConsoleDrag.h"
#include "console/TerminalPanel.h"

#include <memory>

namespace kestro {

class TerminalGroup;

// The rules of the console's three kinds of drop area. Each is a small value
// that a view makes afresh for every drag event; validity is worked out anew
// each time, as the console can change during a drag. The operations follow
// a platform's drop protocol: validate, entered, updated, exited, perform.

// A pane: a dragged pane lands before or after it, a dragged tab's panes are
// merged into its tab at that place.
struct PaneDropDelegate {
    ConsoleDrag& drag;
    std::shared_ptr<ConsolePane> pane;
    std::shared_ptr<TerminalGroup> group; // the tab that holds `pane`
    TerminalPanel& panel;
    double width = 400; // the pane view's width

    bool validate(const DropInfo& info) const;
    void entered(const DropInfo&) {}
    DropProposal updated(const DropInfo& info);
    void exited(const DropInfo& info);
    bool perform(const DropInfo& info);
};

// A tab's chip: a dragged pane joins that tab at its end, a dragged tab is
// put before or after the chip. A pane hovering over it shows that tab.
struct ChipDropDelegate {
    ConsoleDrag& drag;
    std::shared_ptr<TerminalGroup> group;
    TerminalPanel& panel;
    qsizetype index = 0; // the chip's position among the tabs
    double width = 80;   // the chip's width

    bool validate(const DropInfo& info) const;
    void entered(const DropInfo& info);
    DropProposal updated(const DropInfo& info);
    void exited(const DropInfo& info);
    bool perform(const DropInfo& info);
};

// The header's free area: a dragged pane becomes a new last tab, a dragged
// tab moves to the end.
struct HeaderDropDelegate {
    ConsoleDrag& drag;
    TerminalPanel& panel;

    bool validate(const DropInfo& info) const;
    void entered(const DropInfo&) {}
    DropProposal updated(const DropInfo& info);
    void exited(const DropInfo& info);
    bool perform(const DropInfo& info);
};

} // namespace kestro
