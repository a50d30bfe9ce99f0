#pragma once

#include <QStringList>

namespace kestro::KestroCommandLine {

// Decides, before any application object exists, whether this run is a
// command-line mode. `arguments` is the whole vector, program path first.
// Runs the first mode that applies and answers true when the run is over
// (exit status 0); false means the application is to start. A failed space
// app install ends the process itself with status 1.
bool handle(const QStringList& arguments);

} // namespace kestro::KestroCommandLine
