#pragma once

#include "chat/engine/ChatBlock.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace kestro {

// One message of the conversation.
struct ChatMessage {
    enum class Role { user, assistant, system };

    QString id;
    Role role = Role::assistant;
    QList<ChatBlock> blocks;
    QDateTime date;
    bool isStreaming = false;

    bool operator==(const ChatMessage&) const = default;
};

} // namespace kestro
