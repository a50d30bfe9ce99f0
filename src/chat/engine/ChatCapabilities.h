#pragma once

#include "chat/engine/ChatCommand.h"
#include "chat/ChatModelOption.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace simdjson::dom {
class object;
}

namespace kestro {

// What the agent reported in its answer to the initialize request.
struct ChatCapabilities {
    QList<ChatCommand> commands;
    QList<ChatModelOption> models;
    std::optional<QString> version;
    std::optional<QString> permissionMode;
    std::optional<QString> plan;
    bool remoteControlAvailable = false;
    bool remoteControlAutoEnable = false;

    // Reads the answer's payload object; never fails. Safe off the main thread.
    static ChatCapabilities from(const simdjson::dom::object& payload);

    bool operator==(const ChatCapabilities&) const = default;
};

} // namespace kestro
