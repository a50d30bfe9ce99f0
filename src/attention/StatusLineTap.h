#pragma once

#include <QString>

namespace kestro {

// The settings flag that points a terminal Claude pane's status line at a
// settings file of ours.
namespace StatusLineTap {

// The settings file: <support>/claude-statusline.json.
QString settingsFile();
// For an agent command line: " --settings '<settings file>'" when the
// command's first word names "claude" (a bare name or a path ending in it),
// it carries no "--settings" of its own and the user's Claude settings name a
// status-line command; the empty string otherwise. Writes the settings file
// (the user's status line) when its content changed.
QString flag(const QString& command);

} // namespace StatusLineTap
} // namespace kestro
