#pragma once

#include "chat/engine/ChatCommandCatalog.h"
#include "chat/engine/ChatModelOption.h"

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
    ChatCommandCatalog commands;
    QList<ChatModelOption> models;
    std::optional<QString> version;
    std::optional<QString> permissionMode;
    std::optional<QString> plan;
    bool remoteControlAvailable = false;
    bool remoteControlAutoEnable = false;

    // Reads the answer's payload object; never fails. Safe off the main
    // thread. Given `payloadJson`, the JSON text of `payload`, the command
    // catalog is read from it when first asked; otherwise at once.
    static ChatCapabilities from(const simdjson::dom::object& payload, const QByteArray& payloadJson = {});

    bool operator==(const ChatCapabilities&) const = default;
};

} // namespace kestro
