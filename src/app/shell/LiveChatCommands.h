#pragma once

#include <memory>

namespace kestro {

class TerminalPanel;
class Workspace;

namespace ChatCommandRunner {
class Console;
}

// The console `panel` as the chats' commands see it: its panes in order,
// focusing and swapping them, and the shells of terminal panes.
std::unique_ptr<ChatCommandRunner::Console> liveChatConsole(TerminalPanel& panel);

// Lets the chats' slash commands reach the project's console, the usage
// meter and the agent's transcripts.
void installLiveChatCommands(Workspace& workspace);

} // namespace kestro
