#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestro {

// Puts a small wrapper in front of the user's own Claude Code status line for
// terminal Claude panes: the wrapper saves the status input when it holds
// rate limits (the usage meter reads it back) and then runs the user's
// command with the same input, so the line looks as it always does.
namespace StatusLineTap {

// The wrapper's file name, also the mark by which it is recognised.
inline constexpr char scriptName[] = "kestro-statusline";

// The support folder the wrapper writes "usage.json" into.
QString support();
// The settings file: <support>/claude-statusline.json.
QString settingsFile();

// For an agent command line: " --settings '<settings file>'" when the
// command's first word names "claude" (a bare name or a path ending in it),
// it carries no "--settings" of its own, the user's Claude settings name a
// status-line command other than the wrapper, and the wrapper and its
// settings file are in place; the empty string otherwise. Main thread.
QString flag(const QString& command);

// Writes <folder>/bin/kestro-statusline and <folder>/claude-statusline.json
// for the status-line command named in the settings file `userSettings`,
// rewriting each only when its content changed. The settings file's location
// when both hold what they should; nothing when there is no command to wrap
// or a file could not be written.
std::optional<QString> install(const QString& folder, const QString& userSettings);

// The wrapper's text for a support folder and the user's command.
QByteArray script(const QString& folder, const QString& command);

} // namespace StatusLineTap
} // namespace kestro
