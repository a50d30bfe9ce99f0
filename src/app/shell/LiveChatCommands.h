#pragma once

namespace kestro {

class Workspace;

// Lets the chats' slash commands reach the project's console, the usage
// meter and the agent's transcripts.
void installLiveChatCommands(Workspace& workspace);

} // namespace kestro
