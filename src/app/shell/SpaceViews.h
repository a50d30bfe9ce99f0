#pragma once

#include "app/shell/RootView.h"

namespace kestro {

class Workspace;

// Gives the project window the views of its space: the backdrop of
// Workspace::space() behind its content and the space icon of the title
// row, each following it.
void addSpaceViews(RootView::Views& views, Workspace& workspace);

} // namespace kestro
