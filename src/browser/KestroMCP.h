#pragma once

namespace kestro::KestroMCP {

// Serves the browser tools over the Model Context Protocol on standard input
// and output until the input ends. True when it served to the end; false
// when it could not serve at all (the reason is on standard error).
bool runStdio();

} // namespace kestro::KestroMCP
