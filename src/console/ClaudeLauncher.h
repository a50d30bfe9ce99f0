#pragma once

#include "platform/ClaudeSessionID.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestro {

// The `claude` command line that a Claude terminal pane types into its shell,
// and the pieces that chat panes share with it: the base command and the rule
// that resumes a session whose transcript exists.
namespace ClaudeLauncher {

// The base command when the user has set none. It runs the agent with its
// permission checks on; only the user's own "claudeCommand" turns them off.
inline const QString defaultBaseCommand = QStringLiteral("claude --chrome");
// The settings part of the command line in demo mode.
inline const QString demoSettings = QStringLiteral(" --settings '{\"remoteControlAtStartup\":false}'");

// Where the parts of the command line come from. `live()` asks the
// application's own services; tests hand in their own.
struct Sources {
    // The "claudeCommand" setting, when one is stored as a string.
    std::function<std::optional<QString>()> claudeCommandSetting;
    std::function<bool()> demoActive;
    // The status-line settings part for a base command (" --settings '…'" or
    // empty).
    std::function<QString(const QString&)> statusLineFlag;
    // The MCP part (" '--mcp-config' '…'" or empty).
    std::function<QString()> mcpConfigArgument;
    // Asks once for the hooks consent before an agent starts.
    std::function<void()> askForHooks;

    static Sources live();
};

// The base command: the "claudeCommand" setting trimmed of blanks at both
// ends, or the default when there is none or it is blank. Read afresh on
// every call.
QString baseCommand();
QString baseCommand(const std::optional<QString>& setting);

// Whether a transcript "<id>.jsonl" lies in a folder directly inside
// ~/.claude/projects.
bool hasTranscript(const ClaudeSessionID& session);

// The full command line (without a line end) of a Claude terminal pane for
// the agent session `session`: base command, settings part, MCP part, then
// " --resume " or " --session-id " and the lower-case session id.
QString command(const ClaudeSessionID& session);
QString command(const ClaudeSessionID& session, const Sources& sources);

} // namespace ClaudeLauncher
} // namespace kestro
