#pragma once

#include <QString>

namespace kestro::PartsModule {

// The path of the module `fileName` beside the running executable, as the
// process's own executable file names it (never the working folder or the
// environment).
QString path(const char* fileName);

// Opens the module `fileName` beside the executable unless `installed()`
// already holds, every symbol bound at once: a module that does not fit the
// executable fails here, at a known point, rather than at some later call.
// The module installs its parts as it loads; one that cannot be loaded or
// installs none (a damaged installation) ends the process with the reason,
// `what` naming the parts. Any thread: one load runs at a time.
void load(const char* fileName, const char* what, bool (*installed)());

} // namespace kestro::PartsModule
