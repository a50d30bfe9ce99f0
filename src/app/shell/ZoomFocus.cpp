#include "app/shell/ZoomFocus.h"

#include "app/shell/FocusArea.h"
#include "app/Workspace.h"
#include "kit/Zoom.h"
#include "console/TerminalPanel.h"

namespace kestro {

Zoom::Area ZoomFocus::area(const Workspace& workspace) {
    const auto focus = workspace.focusArea();
    using Area = Zoom::Area;
    if (focus == FocusArea::Area::sidebar)
        return Area::files;
    if (focus == FocusArea::Area::console)
        return Area::terminal;
    if (const auto tab = workspace.focusedTab())
        return tab->isDocument() ? Area::editor : Area::browser;
    return workspace.terminal().isVisible() ? Area::terminal : Area::files;
}

} // namespace kestro
