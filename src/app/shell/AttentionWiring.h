#pragma once

#include "attention/ClaudeAttention.h"

namespace kestro {

class Workspace;

namespace AttentionWiring {

// Where reveals of waiting agents land in this process: the workspace's
// project and console, its folder opener, and the main window.
ClaudeAttention::RevealHost revealHost(Workspace& workspace);

// Starts the attention tracker with its alerts and lets other instances
// reveal this window's panes.
void start(Workspace& workspace);

} // namespace AttentionWiring
} // namespace kestro
