#pragma once

#include "menubar/views/MenuBarController.h"

#include <functional>

namespace kestro {

class Workspace;

namespace MenuBarWiring {

// What the host's tray item and panel work with in the running
// application: the panel's model over the workspace (opening folders,
// revealing panes, the new-project prompt), the waiting agents, the
// projects library, the main window and `quit`, which quits as the
// window's menu does.
MenuBarController::Environment live(Workspace& workspace, std::function<void()> quit);

} // namespace MenuBarWiring

} // namespace kestro
