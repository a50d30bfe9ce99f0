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

// What the user typed after "/" while the palette should show: the composer
// text begins with "/", no white space lies between it and `cursor` (in
// UTF-16 units), and the cursor ends the word. None otherwise.
std::optional<QString> paletteQuery(const QString& text, qsizetype cursor);

// The palette's rows for `query`: exact names and aliases first, then name
// prefixes, alias prefixes, prefixes of a name's words, names containing it
// and, for three characters or more, descriptions containing it; catalog
// order within each. At most `limit`.
QList<ChatCommand> matches(const QString& query, const QList<ChatCommand>& catalog, qsizetype limit);

// A sent "/name arguments" line resolved against the catalog.
struct Route {
    ChatCommand command;
    QString arguments;
    bool operator==(const Route&) const = default;
};
// The command the line names (by name in any case, else by alias) and the
// rest of the line trimmed; none for a line that names no command.
std::optional<Route> route(const QString& text, const QList<ChatCommand>& catalog);

} // namespace ChatCommands
} // namespace kestro
