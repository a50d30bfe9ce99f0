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

// Its members move by plain copies of their bytes, so a growing list of
// messages moves its memory instead of each message.
Q_DECLARE_TYPEINFO(kestro::ChatMessage, Q_RELOCATABLE_TYPE);
