#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// One reading of a project's git state: branch, commits ahead of and behind
// the upstream, and the changed files and the folders holding them.
struct GitSnapshot {
    // Deletions have no case: they are not recorded.
    enum class Change { modified, added, untracked, conflicted };

    // The local branch; "detached" for a detached HEAD; nothing when git
    // printed no branch header.
    std::optional<QString> branch;
    int ahead = 0;
    int behind = 0;
    // Keyed by the file's absolute, clean path.
    QHash<QString, Change> changes;
    // Every folder from a changed file's parent up to the project folder.
    QSet<QString> dirtyFolders;
    // Why the changes could not be read though this is a repository (a
    // sentence for the user); the changes are then empty.
    QString problem;

    bool operator==(const GitSnapshot&) const = default;
};

} // namespace kestro
