#pragma once

#include "chat/views/ChatContext.h"
#include "platform/Opener.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace kestro::ChatLinks {

// Where a chat's links go. The application hands in the workspace's
// operations; the chat views never reach the workspace themselves.
struct Routes {
    // Opens or activates the document tab of a local file (a folder goes to
    // the desktop).
    std::function<void(const QString& path)> openFile;
    // Opens a browser tab after the active one and makes it active.
    std::function<void(const QUrl& url)> openBrowserTab;
    // Hands a target to the desktop's default application.
    Opener::Function openExternally;
};

// What a click on a link in a chat does: a file URL opens its local path
// as a document; http and https, in any letter case, open a new browser
// tab; mailto and kestro links go to the desktop's opener. A link with any
// other scheme, or with none, comes from the agent's text and could name a
// program to run: it opens nothing, and one log line says so.
ChatContext::LinkHandler handler(Routes routes);

} // namespace kestro::ChatLinks
