#pragma once

#include "console/PaneChat.h"

#include <memory>

namespace kestro {

class ClaudeChat;

// A console pane's chat as the console sees it: a `ClaudeChat`.
class LiveChat : public PaneChat {
    Q_OBJECT
public:
    explicit LiveChat(std::unique_ptr<ClaudeChat> chat);
    ~LiveChat() override;

    ClaudeChat& chat() const { return *m_chat; }

    QUuid id() const override;
    ClaudeSessionID sessionID() const override;
    QString title() const override;
    QString folder() const override;
    void stop() override;
    QCoro::Task<> stopAndWait() override;

private:
    std::unique_ptr<ClaudeChat> m_chat;
};

} // namespace kestro
