#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kestro::AtomicFile {

// Writes `data` to `path` so that readers see either the old file or the
// whole new one: a temporary file in the same folder, fsync, rename over the
// target, fsync of the folder. The new file gets `mode`; 0600 by default,
// because most of what we write holds a user's text.
Status write(const QString& path, const QByteArray& data, unsigned mode = 0600);

// The same, for a file another program may change meanwhile: just before the
// rename `stillCurrent` is asked whether the target is still the one the data
// was made from; when it answers false nothing is replaced and the result is
// a failure with `*stale` set.
Status write(const QString& path, const QByteArray& data, unsigned mode,
             const std::function<bool()>& stillCurrent, bool* stale);

} // namespace kestro::AtomicFile
