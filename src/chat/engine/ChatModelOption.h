#pragma once

#include <QJsonObject>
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

    const QString& id() const { return value; }
    bool operator==(const ChatModelOption&) const = default;
};

} // namespace kestro
