#pragma once

#include "kit/Zoom.h"

namespace kestro {

class Workspace;

namespace ZoomFocus {

// The area a zoom command applies to: the focused part of the window, or in
// the document area the focused tab's kind; with no tab, the terminal when
// the console shows, else the files.
Zoom::Area area(const Workspace& workspace);

} // namespace ZoomFocus
} // namespace kestro
