#include "chat/engine/ChatModelOption.h"

#include "chat/engine/ChatJson.h"
#include "chat/engine/ChatModelName.h"

namespace kestro {

std::optional<ChatModelOption> ChatModelOption::from(const simdjson::dom::object& entry) {
    const std::optional<QString> value = ChatJson::string(entry, "value");
    if (!value)
        return std::nullopt;
    ChatModelOption option;
    option.value = *value;
    option.resolvedModel = ChatJson::string(entry, "resolvedModel").value_or(*value);
    const std::optional<QString> displayName = ChatJson::string(entry, "displayName");
    option.displayName = displayName ? *displayName : ChatProtocol::displayName(*value);
    option.description = ChatJson::string(entry, "description");
    option.effortLevels = ChatJson::strings(entry, "supportedEffortLevels").value_or(QStringList());
    return option;
}

} // namespace kestro
