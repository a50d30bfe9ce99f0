#pragma once

namespace kestro::WindowComposition {

// How web views are drawn into their windows, decided once per process on
// the first call: through OpenGL where the platform composes windows with
// it, the display renders directly and a context can be made and made
// current; else (no such platform, OpenGL in software, missing, broken, or
// refused by the display) by the software renderer, the web engine
// composing its pages without the GPU, so that a window holding a page
// always keeps painting.
bool usesOpenGL();

} // namespace kestro::WindowComposition
