#pragma once

#include "app/shell/CommandTable.h"

#include <functional>

class QWidget;

namespace kestro {

// The areas of a window the keyboard can be in, each supplying its own
// handlers for the commands that act where the keyboard is (Copy, Undo,
// Find …): a terminal copies its selection, the editor opens its find bar,
// a web page copies what it has selected. Outside these areas the focused
// text field answers.
enum class CommandContext { elsewhere, terminal, editor, chat, browser, sidebar };

namespace CommandContexts {

// The area that holds `focus`: the innermost one, so a terminal inside a
// chat is a terminal.
CommandContext of(QWidget* focus);

// What `id` does with the keyboard at `focus`: the handler its area
// supplies, bound to the widget it acts on; none where nothing is there to
// act on (a find key outside an editor, Undo on a button).
std::function<void()> handler(CommandID id, QWidget* focus);

// Whether an area has a handler for `id` at all.
bool supplies(CommandContext context, CommandID id);

} // namespace CommandContexts

} // namespace kestro
