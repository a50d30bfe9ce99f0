#pragma once

#include <QString>

#include <optional>

namespace kestro {

// What a console pane is: a terminal with the user's login shell, a terminal
// whose shell is given the `claude` command line, or a chat with the agent.
enum class PaneKind { shell, claude, chat };

// The raw string a kind is stored as: "shell", "claude" or "chat".
QString rawValue(PaneKind kind);
// The kind of a raw string; none for anything else (case counts).
std::optional<PaneKind> paneKind(const QString& raw);

} // namespace kestro
