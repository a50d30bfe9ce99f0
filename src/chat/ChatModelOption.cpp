/*
 * Builds a model choice from one JSON entry: without a "value" string there is no option, while
 * the other fields fall back to something derived from it or stay empty.
 */
#include "chat/ChatModelOption.h"

#include "chat/engine/ChatJson.h"
#include "chat/engine/ChatProtocol.h"

namespace kestro {

std::optional<ChatModelOption> ChatModelOption::from(const QJsonObject& entry) {
    const std::optional<QString> value = ChatJson::string(entry, QLatin1String("value"));
    if (!value)
        return std::nullopt;
    ChatModelOption option;
    option.value = *value;
    option.resolvedModel = ChatJson::string(entry, QLatin1String("resolvedModel")).value_or(*value);
    option.displayName =
        ChatJson::string(entry, QLatin1String("displayName")).value_or(ChatProtocol::displayName(*value));
    option.description = ChatJson::string(entry, QLatin1String("description"));
    // Left empty, this makes the effort card offer ChatPanel's default levels.
    option.effortLevels = ChatJson::strings(entry, QLatin1String("supportedEffortLevels")).value_or(QStringList());
    return option;
}

} // namespace kestro
