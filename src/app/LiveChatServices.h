#pragma once

#include "chat/engine/ClaudeChat.h"

namespace kestro {

// What a chat needs to start and feed its agent, from the application's own
// services: the command line and its transcript rule, the pane environment,
// the browser's MCP configuration, the hooks and attention files, the usage
// model and demo mode. Tests replace the pieces they stand in for.
ClaudeChat::Services liveChatServices();

} // namespace kestro
