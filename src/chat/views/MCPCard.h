#pragma once

#include "chat/ChatMCPServer.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kestro {

class ChatLinkButton;

// The answer of "/mcp": each MCP server of the session with a coloured
// mark and its state, and "Manage in Terminal…", which hands the
// conversation to the terminal to manage them there.
class MCPCard : public QWidget {
    Q_OBJECT
public:
    enum class Tone { green, orange, red, secondary };

    MCPCard(const QList<ChatMCPServer>& servers, std::function<void()> manage, QWidget* parent = nullptr);

    static Tone colour(const QString& status);
    static QString detail(const ChatMCPServer& server);

    ChatLinkButton* manageButton() const { return m_manage; }

private:
    ChatLinkButton* m_manage = nullptr;
};

} // namespace kestro
