/*
 * Turns a JSON payload into a ChatCapabilities value field by field, leaning on fallbacks: a list
 * that cannot be read becomes empty and a flag false, so an incomplete payload still gives a
 * result.
 */
#include "chat/ChatCapabilities.h"

#include "chat/ChatCommands.h"
#include "chat/engine/ChatJson.h"

namespace kestro {

ChatCapabilities ChatCapabilities::from(const QJsonObject& payload) {
    ChatCapabilities c;
    c.commands = ChatCommands::catalog(ChatJson::objects(payload, QLatin1String("commands")).value_or(QList<QJsonObject>()), {});
    for (const QJsonObject& entry : ChatJson::objects(payload, QLatin1String("models")).value_or(QList<QJsonObject>())) {
        // An entry that ChatModelOption cannot read is skipped, so a bad one costs its own row and
        // not the list.
        if (auto option = ChatModelOption::from(entry))
            c.models.append(*option);
    }
    c.version = ChatJson::string(payload, QLatin1String("claude_code_version"));
    c.permissionMode = ChatJson::string(payload, QLatin1String("current_permission_mode"));
    if (payload.value(QLatin1String("account")).isObject())
        c.plan = ChatJson::string(payload.value(QLatin1String("account")).toObject(), QLatin1String("subscriptionType"));
    c.remoteControlAvailable = ChatJson::optionalFlag(payload, QLatin1String("remote_control_available")).value_or(false);
    c.remoteControlAutoEnable = ChatJson::optionalFlag(payload, QLatin1String("remote_control_auto_enable")).value_or(false);
    return c;
}

} // namespace kestro
