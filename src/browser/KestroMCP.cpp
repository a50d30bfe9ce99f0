#include "browser/KestroMCP.h"

#include <cstdio>

namespace kestro::KestroMCP {

bool runStdio() {
    // The browser control subsystem is not part of this build yet: say so
    // rather than pretend to serve.
    std::fputs("Kestro: the MCP server is not built into this version.\n", stderr);
    return false;
}

} // namespace kestro::KestroMCP
