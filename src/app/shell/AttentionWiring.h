#pragma once

#include "attention/ClaudeAttention.h"

namespace kestro {

class Workspace;

namespace AttentionWiring {

// Where reveals of waiting agents land in this process: the workspace's
// project and console, its folder opener, and the main window.
ClaudeAttention::RevealHost revealHost(Workspace& workspace);

// Gives the hooks decisions their alerts. Called as soon as the application
// object exists, since restoring the workspace can already launch Claude.
void installAlerts();

// Starts the attention tracker and lets other instances reveal this
// window's panes.
void start(Workspace& workspace);

} // namespace AttentionWiring
} // namespace kestro
