#pragma once

#include "console/PaneKind.h"
#include "console/PaneSnapshot.h"
#include "console/PanelSnapshot.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace kestro {

// The saved console layout of each project folder: one JSON file per folder
// in the terminal-layout folder, private to the user (the files hold shell
// output).
namespace TerminalStore {

// The layout file's name for a project folder: the standardized path with
// everything but letters, marks and digits percent-encoded, its last 200
// characters, then ".json". When the encoded path is longer than that, or
// the name would not fit the 255-byte limit of a file name, the name is a
// digest of the whole path, "-", and as much of the encoded path's end as
// fits, so that no two folders share a file.
QString fileName(const QString& folder);
// The layout file of a project folder. Touches nothing on disk.
QString file(const QString& folder);

// Writes the layout atomically (mode 0600, the folder 0700). Failures are
// logged and otherwise ignored: the earlier file stays as it was.
void save(const PanelSnapshot& snapshot, const QString& folder);
// The saved layout of a folder; none when there is no file or it cannot be
// read or decoded.
std::optional<PanelSnapshot> load(const QString& folder);

// The saved form of a terminal pane. With a shell (`shell` at least 1) the
// folder is the shell's current folder, else `startDirectory`. A Claude pane
// whose shell still has a child process is saved as "claude" with its
// session; any other pane as a "shell" with the text `capturedText` gives.
PaneSnapshot captureTerminal(PaneKind kind, const std::optional<ClaudeSessionID>& claudeSessionID, pid_t shell,
                             const QString& startDirectory, const std::function<QString()>& capturedText);

} // namespace TerminalStore
} // namespace kestro
