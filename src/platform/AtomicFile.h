#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace kestro::AtomicFile {

// Writes `data` to `path` so that readers see either the old file or the
// whole new one: a temporary file in the same folder, fsync, rename over the
// target, fsync of the folder. The new file gets `mode`; 0600 by default,
// because most of what we write holds a user's text.
Status write(const QString& path, const QByteArray& data, unsigned mode = 0600);

} // namespace kestro::AtomicFile
