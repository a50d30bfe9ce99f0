#pragma once

#include "chat/views/ChatSurface.h"

#include <functional>

class QWidget;

namespace kestro {

class PaneChat;

// How a chat pane's content is made. The console knows its chats only as
// `PaneChat`; the application installs the maker that builds the chat view
// of its own chats. Without a maker, or when it makes nothing, a chat pane
// shows its title.
namespace ChatPaneContent {

using Maker = std::function<QWidget*(PaneChat& chat, QWidget* parent)>;

void setMaker(Maker maker);
// The content for `chat`, or null.
QWidget* make(PaneChat& chat, QWidget* parent);

} // namespace ChatPaneContent

} // namespace kestro
