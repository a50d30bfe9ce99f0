#pragma once

#include "app/shell/RootView.h"

namespace kestro {

class Workspace;

// Gives the project window the view of its space behind its content: the
// backdrop of Workspace::space(), following it.
void addSpaceViews(RootView::Views& views, Workspace& workspace);

} // namespace kestro
