#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kestro {

// The commands the application runs itself rather than sending them to the agent.
enum class ChatNativeCommand { model, effort, permissions, usage, context, cost, mcp, clear, resume, remoteControl, status, help };

// One slash command of a chat's catalog.
struct ChatCommand {
    struct Native {
        ChatNativeCommand command;
        bool operator==(const Native&) const = default;
    };
    struct Prompt { bool operator==(const Prompt&) const = default; };
    struct Terminal { bool operator==(const Terminal&) const = default; };
    using Action = std::variant<Native, Prompt, Terminal>;

    QString name;
    QString description;
    QString argumentHint;
    QStringList aliases;
    Action action = Prompt{};
    bool isBuiltin = false;
    std::optional<QString> plugin;

    const QString& id() const { return name; }
    // Whether choosing the command waits for arguments first: its hint names
    // some and does not mark them optional ("[file]", "<path> (optional)").
    bool needsArguments() const {
        return !argumentHint.isEmpty() && !argumentHint.startsWith(u'[') &&
               !argumentHint.toLower().contains(QLatin1StringView("optional"));
    }
    bool operator==(const ChatCommand&) const = default;
};

} // namespace kestro
