#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace kestro::RegularFile {

// Whether a symbolic link at the path itself is followed.
enum class Links { Follow, Refuse };

// Opens `path` for reading, or -1 with errno set. The open never waits, so a
// FIFO or device put where a file belongs cannot hang the caller, and
// anything that is not a regular file is refused (errno EINVAL), after the
// open, so nothing can be swapped in between; with Links::Refuse a link at
// `path` fails too (ELOOP). The descriptor closes on exec.
int openForReading(const QString& path, Links links = Links::Follow);

// The whole content of the regular file at `path`; a failure names the path
// and the reason ("not a regular file" for a FIFO, a device or a folder).
Expected<QByteArray> read(const QString& path);

// Everything from the start of the file open on `fd`, read at explicit
// offsets (the descriptor's own offset is left alone); nothing, with errno
// set, when a read fails.
std::optional<QByteArray> readAll(int fd);

// The whole content of the regular file at `path` when it holds at most
// `limit` bytes; nothing otherwise (also when it grows past the limit while
// being read), or when it cannot be read.
std::optional<QByteArray> readAtMost(const QString& path, qint64 limit);

// Whether `path` is a regular file whose whole content is `bytes`.
bool holdsExactly(const QString& path, const QByteArray& bytes);

// Opens `file` for reading on the regular file at `path`, as
// openForReading does; false when that fails.
bool open(QFile& file, const QString& path);

} // namespace kestro::RegularFile
