#pragma once

#include "console/ConsoleDrag.h"

class QEvent;
class QWidget;

namespace kestro {

// The process's drag state on the live clock, the X server's button state
// and the motion register. Views use this, never ConsoleDrag::shared()
// directly, so the live parts are in place before the first drag.
ConsoleDrag& liveConsoleDrag();

// Drags `item` from `source` with a preview of `title`: on the next turn of
// the event loop, while the left button is still down, starts the drag
// state and runs the platform's drag.
void startConsoleDrag(QWidget* source, const ConsoleDrag::Item& item, const QString& title, bool isClaude);

// Carries a drag event (enter, move, leave or drop) to a drop delegate that
// `make` builds afresh; answers whether the event was one of those. Drags
// offering none of the console's types are left to other handlers.
template <typename Make>
bool deliverConsoleDrop(QEvent* event, const Make& make);

namespace ConsoleDropEvents {
enum class Step { enter, move, leave, drop, none };
// The step an event stands for and the drop info it carries.
Step step(QEvent* event, DropInfo& info);
// Accepts the event with the move action or refuses it.
void answer(QEvent* event, bool accepted);
} // namespace ConsoleDropEvents

template <typename Make>
bool deliverConsoleDrop(QEvent* event, const Make& make) {
    using ConsoleDropEvents::Step;
    DropInfo info;
    const Step step = ConsoleDropEvents::step(event, info);
    switch (step) {
    case Step::none:
        return false;
    case Step::enter: {
        auto delegate = make();
        delegate.entered(info);
        ConsoleDropEvents::answer(event, delegate.updated(info) == DropProposal::move);
        return true;
    }
    case Step::move: {
        auto delegate = make();
        ConsoleDropEvents::answer(event, delegate.updated(info) == DropProposal::move);
        return true;
    }
    case Step::leave:
        make().exited(info);
        return true;
    case Step::drop: {
        auto delegate = make();
        ConsoleDropEvents::answer(event, delegate.perform(info));
        return true;
    }
    }
    return false;
}

} // namespace kestro
