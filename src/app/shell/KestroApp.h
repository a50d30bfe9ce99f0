#pragma once

namespace kestro::KestroApp {

// Starts the application: the Qt application object, the process-wide
// set-up, the one main window, then the event loop until the application
// quits. Returns the exit status.
int run(int& argc, char** argv);

} // namespace kestro::KestroApp
