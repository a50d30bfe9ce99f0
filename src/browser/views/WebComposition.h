#pragma once

class QWidget;

namespace kestro::WebComposition {

// Readies a top-level window that may come to hold web views, before it is
// first shown: with OpenGL (WindowComposition::usesOpenGL) its native
// window is made for OpenGL composition from the start, as a web view
// needs, so that the first web view does not make Qt destroy and recreate
// it (and the desktop see the window vanish and come back). Without OpenGL
// nothing is needed: the views then draw like any widget.
void prepareWindow(QWidget* window);

} // namespace kestro::WebComposition
