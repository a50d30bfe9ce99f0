#pragma once

#include <functional>

namespace kestro {

class TerminalPainter;

// A few threads that paint parts of a terminal view at once, each with its
// own copy of the painter: fonts and their glyph caches belong to the thread
// that made them, so a copy's fonts are made in its thread and stay there.
// The threads end after half a minute without work, and their fonts and
// glyph caches go with them.
//
//   TerminalPainterThreads::shared().run(painter, bands, [&](int band, TerminalPainter& p) {
//       ... paint band `band` with `p` ...
//   });
namespace TerminalPainterThreads {

// How many bands run() can paint at once (the calling thread included).
int capacity();

// Calls work(band, painter) once for each band in [0, count), on the
// calling thread with `painter` and on the worker threads with their copies
// of it (same fonts, same colours), and returns once every band is done.
// `painter` must not change until run() returns.
void run(TerminalPainter& painter, int count, const std::function<void(int, TerminalPainter&)>& work);

} // namespace TerminalPainterThreads

} // namespace kestro
