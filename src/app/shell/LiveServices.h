#pragma once

#include "app/LiveChatServices.h"
#include "app/Workspace.h"
#include "console/ConsoleServices.h"

namespace kestro {

class BrowserTab;

// The application's own services for the models: the desktop, the windows'
// focus and motion (chats: LiveChatServices.h). Tests hand the models fakes
// instead.

// What the workspace asks of the desktop and the windows.
Workspace::Environment liveWorkspaceEnvironment();
// How the console makes sessions and chats, moves and focuses. Its chats
// start from, and add to, `knownCommands` when one is given.
ConsoleServices liveConsoleServices(std::shared_ptr<ClaudeChat::KnownCommands> knownCommands = nullptr);

// The page follows the browser area's zoom, now and whenever it changes.
void followBrowserZoom(BrowserTab& tab);

} // namespace kestro
