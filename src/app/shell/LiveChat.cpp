/*
 * Presents a ClaudeChat to the console as a PaneChat: calls go straight to the owned chat, and its
 * title signal is passed on as this object's own.
 */
#include "app/shell/LiveChat.h"

#include "chat/engine/ClaudeChat.h"

namespace kestro {

LiveChat::LiveChat(std::unique_ptr<ClaudeChat> chat) : m_chat(std::move(chat)) {
    connect(m_chat.get(), &ClaudeChat::titleChanged, this, &PaneChat::titleChanged);
}

// A dropped pane takes its agent with it.
LiveChat::~LiveChat() { m_chat->stop(); }

QUuid LiveChat::id() const { return m_chat->id(); }
ClaudeSessionID LiveChat::sessionID() const { return m_chat->sessionID(); }
QString LiveChat::title() const { return m_chat->title(); }
// The chat keeps a URL; one that is not a local file gives an empty string.
QString LiveChat::folder() const { return m_chat->folder().toLocalFile(); }
void LiveChat::stop() { m_chat->stop(); }
QCoro::Task<> LiveChat::stopAndWait() { return m_chat->stopAndWait(); }

} // namespace kestro
