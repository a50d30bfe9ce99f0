#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace simdjson::dom {
class object;
}

namespace kestro {

// One model choice that the agent offers.
struct ChatModelOption {
    QString value;
    QString resolvedModel;
    QString displayName;
    std::optional<QString> description;
    QStringList effortLevels;

    // Reads one model entry of the agent's answer; nothing without a string "value".
    static std::optional<ChatModelOption> from(const simdjson::dom::object& entry);

    // The option in effect among `options`: the one the user last chose in
    // the chat (`chosen`, a value) while the list has it, else the one the
    // agent reports (`reported`, a model identifier, matched with or without
    // its bracketed suffix), a specific option before "default".
    static std::optional<ChatModelOption> current(const std::optional<QString>& reported,
                                                  const std::optional<QString>& chosen,
                                                  const QList<ChatModelOption>& options);

    const QString& id() const { return value; }
    bool operator==(const ChatModelOption&) const = default;
};

} // namespace kestro
