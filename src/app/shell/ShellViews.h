#pragma once

#include "app/shell/RootView.h"
#include "chat/views/ChatContext.h"
#include "platform/Opener.h"

namespace kestro {

class ProjectsLibrary;
class Workspace;

// The views of the project window as the running application builds them.
RootView::Views liveShellViews(Workspace& workspace);

// The host's one projects library (the home and the widget's feed read it),
// made on first use.
ProjectsLibrary& liveProjectsLibrary();

// The detail area's folder overview and welcome view, wired to `workspace`.
QWidget* liveFolderOverview(Workspace& workspace, QWidget* parent);
QWidget* liveWelcome(Workspace& workspace, QWidget* parent);

// What a click on a link in a chat pane does: a file opens as a document
// tab of `workspace`, a web address in a new browser tab, mail and kestro
// links go to `opener` (the desktop's when none is given).
ChatContext::LinkHandler chatLinks(Workspace& workspace, Opener::Function opener = {});

} // namespace kestro
