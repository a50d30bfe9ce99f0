#include "chat/engine/ChatCapabilities.h"

#include "chat/engine/ChatCommands.h"
#include "chat/engine/ChatJson.h"

namespace kestro {

ChatCapabilities ChatCapabilities::from(const simdjson::dom::object& payload, const QByteArray& payloadJson) {
    using namespace ChatJson;
    ChatCapabilities c;
    if (!payloadJson.isEmpty()) {
        c.commands = ChatCommandCatalog::reported(payloadJson);
    } else {
        QList<ChatCommands::Record> records;
        for (const Object& entry : eachObject(payload, "commands").value_or(QList<Object>()))
            records.append(ChatCommands::record(entry));
        c.commands = ChatCommands::catalog(records, {});
    }
    for (const Object& entry : eachObject(payload, "models").value_or(QList<Object>())) {
        if (auto option = ChatModelOption::from(entry))
            c.models.append(*option);
    }
    c.version = string(payload, "claude_code_version");
    c.permissionMode = string(payload, "current_permission_mode");
    if (auto account = object(payload, "account"))
        c.plan = string(*account, "subscriptionType");
    c.remoteControlAvailable = optionalFlag(payload, "remote_control_available").value_or(false);
    c.remoteControlAutoEnable = optionalFlag(payload, "remote_control_auto_enable").value_or(false);
    return c;
}

} // namespace kestro
