#pragma once

#include "menubar/views/MenuBarController.h"

#include <functional>

namespace kestro {

class Workspace;

namespace MenuBarWiring {

// What the host's tray item and panel work with in the running
// application: the waiting agents, the projects library, the main window,
// the new-project prompt and `quit`, which quits as the window's menu does.
MenuBarController::Environment live(Workspace& workspace, std::function<void()> quit);

} // namespace MenuBarWiring

} // namespace kestro
