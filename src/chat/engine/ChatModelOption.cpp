/*
 * Turns model entries of the agent's JSON into options and picks the one in effect from a list of
 * them. Reading is lenient: a missing or mistyped optional field gets a default, while a missing
 * value rejects the entry.
 */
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
    // Falls back to the value itself, so that matching a reported model in current() has an
    // identifier to compare with.
    option.resolvedModel = ChatJson::string(entry, "resolvedModel").value_or(*value);
    const std::optional<QString> displayName = ChatJson::string(entry, "displayName");
    option.displayName = displayName ? *displayName : ChatProtocol::displayName(*value);
    option.description = ChatJson::string(entry, "description");
    option.effortLevels = ChatJson::strings(entry, "supportedEffortLevels").value_or(QStringList());
    return option;
}

std::optional<ChatModelOption> ChatModelOption::current(const std::optional<QString>& reported,
                                                        const std::optional<QString>& chosen,
                                                        const QList<ChatModelOption>& options) {
    // A choice that the list does not hold is no error; the search goes on with the reported
    // model.
    if (chosen) {
        for (const ChatModelOption& option : options) {
            if (option.value == *chosen)
                return option;
        }
    }
    if (!reported)
        return std::nullopt;
    const qsizetype bracket = reported->indexOf(u'[');
    const QString base = bracket < 0 ? *reported : reported->left(bracket);
    const ChatModelOption* fallback = nullptr;
    for (const ChatModelOption& option : options) {
        // The suffix is dropped on the reported side alone: "opus-4[x]" matches an option resolved
        // to "opus-4", but an option whose value is "opus-4" needs the full string.
        if (option.resolvedModel != *reported && option.value != *reported && option.resolvedModel != base)
            continue;
        // "default" can resolve to the same model as a specific option listed later, so it is
        // remembered while the search continues. The pointer refers into the caller's list and is
        // copied from before returning.
        if (option.value != u"default")
            return option;
        if (!fallback)
            fallback = &option;
    }
    if (fallback)
        return *fallback;
    return std::nullopt;
}

} // namespace kestro
