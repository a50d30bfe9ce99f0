#pragma once

#include "app/shell/RootView.h"

namespace kestro {

class Workspace;

// The views of the project window as the running application builds them.
RootView::Views liveShellViews(Workspace& workspace);

} // namespace kestro
