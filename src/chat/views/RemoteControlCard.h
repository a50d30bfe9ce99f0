#pragma once

#include "chat/engine/ChatRemoteControl.h"
#include "platform/Opener.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

class ChatCardButton;
class ChatCardLabel;
class ChatCardSymbol;

// The card of "/rc": what remote control is doing, and the buttons that
// switch it and reach the session from elsewhere. "Open in Browser" hands
// the session's address to `opener` (the desktop's default browser) and is
// offered only for http and https addresses, since the address comes from
// the agent and the desktop would hand any other scheme to whatever program
// claims it; "Copy Link" puts the address alone on the clipboard.
class RemoteControlCard : public QWidget {
    Q_OBJECT
public:
    RemoteControlCard(const ChatRemoteControl& remote, std::function<void(bool enabled)> setRemoteControl,
                      Opener::Function opener, QWidget* parent = nullptr);

    void setRemote(const ChatRemoteControl& remote);

    static QString text(const ChatRemoteControl::Phase& phase);
    static QString symbol(const ChatRemoteControl::Phase& phase);
    // "Turn Off", "Turn On" or no switch, and what it asks for.
    static std::optional<std::pair<QString, bool>> switchButton(const ChatRemoteControl& remote);

    ChatCardLabel* label() const { return m_label; }
    ChatCardButton* openButton() const { return m_open; }
    ChatCardButton* copyButton() const { return m_copy; }
    ChatCardButton* toggleButton() const { return m_switch; }

private:
    ChatRemoteControl m_remote;
    std::function<void(bool)> m_setRemoteControl;
    Opener::Function m_opener;
    ChatCardSymbol* m_symbol = nullptr;
    ChatCardLabel* m_label = nullptr;
    ChatCardButton* m_open = nullptr;
    ChatCardButton* m_copy = nullptr;
    ChatCardButton* m_switch = nullptr;
};

} // namespace kestro
