#pragma once

#include "platform/Expected.h"

#include <QString>

namespace kestro::FileOperations {

// The changes the user makes to a project's files. None of them ever
// replaces an item that already exists, and none follows a symbolic link:
// a link is created, moved and copied as the link itself. Failures carry the
// system's description of the error ("Permission denied", "File exists").
// Paths may be given in PathText's lossless form: an item whose name is not
// UTF-8 is renamed, trashed and copied by its bytes.

// Whether `path` is `folder` itself or inside it, compared by name after
// "." and ".." are resolved (so "/p/proj/../x" is not inside "/p/proj").
bool isAtOrInside(const QString& path, const QString& folder);

// Creates an empty file; fails when anything exists at `path`.
Status createFile(const QString& path);
// Creates one folder (no missing parents); fails when anything exists there.
Status createFolder(const QString& path);
// Moves an item to a new path; fails when anything exists at `to`.
Status rename(const QString& from, const QString& to);
// Moves an item to the desktop's Trash.
Status moveToTrash(const QString& path);
// Copies a file, a link or a folder with all it holds to a path where
// nothing exists yet. Links are copied as links, modes and modification
// times are kept; what is neither a file, a folder nor a link (a pipe, a
// socket, a device) makes the copy fail. A failed copy leaves nothing behind.
Status copy(const QString& from, const QString& to);

// The length, in UTF-16 units, of `name` without its path extension.
qsizetype baseNameLength(const QString& name);

} // namespace kestro::FileOperations
