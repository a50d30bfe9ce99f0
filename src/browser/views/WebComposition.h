#pragma once

class QWidget;

namespace kestro::WebComposition {

// How web views are drawn into their windows, decided once per process on
// the first call: through OpenGL where the display renders directly and a
// context can be made and made current; else (OpenGL in software, missing,
// broken, or refused by the display) by the software renderer, the web
// engine composing its pages without the GPU, so that a window holding a
// page always keeps painting.
bool usesOpenGL();

// Readies a top-level window that may come to hold web views, before it is
// first shown: with OpenGL its native window is made for OpenGL composition
// from the start, as a web view needs, so that the first web view does not
// make Qt destroy and recreate it (and the desktop see the window vanish
// and come back). Without OpenGL nothing is needed: the views then draw
// like any widget.
void prepareWindow(QWidget* window);

} // namespace kestro::WebComposition
