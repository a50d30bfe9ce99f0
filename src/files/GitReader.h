#pragma once

#include "files/GitSnapshot.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Runs git and reads its machine-readable status. Keeps no state; `read` may
// be called from any thread.
namespace kestro::GitReader {

// The status of a folder inside a work tree; nothing when the folder is not
// in one or git fails or is missing.
std::optional<GitSnapshot> read(const QString& folder);

// Parses `git status --porcelain=v1 -b -z` output. `prefix` is the folder's
// place inside its repository ("app/", or empty at the top); `folder` its
// absolute path. Paths are keyed as the file tree names them: a path that
// is not UTF-8 in its lossless form (PathText).
GitSnapshot parse(const QByteArray& output, const QByteArray& prefix, const QString& folder);

} // namespace kestro::GitReader
