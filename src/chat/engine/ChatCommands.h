#pragma once

#include "chat/engine/ChatCommand.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace simdjson::dom {
class object;
}

namespace kestro {

// The slash-command catalog: the application's own commands, the agent's
// reported commands and those that need the agent's terminal screen.
// The fixed tables are built once; everything here may run on any thread.
namespace ChatCommands {

const QList<ChatCommand>& natives();
const QStringList& hidden();
// The catalog of no reported commands and no extra terminal names.
const QList<ChatCommand>& fallback();

// One command as the agent reports it, read by the lenient rule.
struct Record {
    bool isEmpty = true;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> argumentHint;
    std::optional<QStringList> aliases;
    std::optional<bool> builtin;
};
Record record(const simdjson::dom::object& object);

QList<ChatCommand> catalog(const QList<Record>& records, const QStringList& terminalNames);

// A reported description made fit for display, with the plugin it names.
std::pair<QString, std::optional<QString>> clean(const QString& description);

} // namespace ChatCommands
} // namespace kestro
