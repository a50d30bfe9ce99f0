#pragma once

namespace kestro::SharedGLContext {

// The OpenGL context that the web engine shares with the views showing its
// pages. Qt makes it as the application object starts, in every process,
// whether a page ever shows or not, and it costs tens of megabytes (the GL
// driver and its state) in each instance. reserve() puts it off: called
// before the application object, it gives Qt an unmade context to share,
// which ensure() makes once the first page needs it.
void reserve();

// Makes the shared context when it is not made yet. Main thread, before the
// web engine's first profile or page.
void ensure();

// Whether a shared context exists and is made.
bool isMade();

// Makes the shared context (as ensure()) and answers whether OpenGL works
// with it: it is made and can be made current on an offscreen surface. Not
// where OpenGL is missing (no GL integration), broken, or refused by the
// display. Main thread; the answer of the first call holds.
bool isUsable();

} // namespace kestro::SharedGLContext
