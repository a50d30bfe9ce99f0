#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kestro {

// The failure of the control socket, the browser tools and the MCP relay:
// one text a person reads.
struct ControlError {
    QString message;
};

// The control socket is how the MCP server reaches the project app that has
// the project open: a Unix stream socket per project in the control folder,
// one compact JSON request line in, one JSON reply line out. Both ends live
// here: the location, the line reader and writer, and the client call.
namespace ControlSocket {

// Longest line either end accepts: 128 MiB.
constexpr qint64 kLineLimit = 134217728;
// Longest socket path, in UTF-8 bytes.
constexpr int kPathLimit = 103;

// The project folder's 12-character name, shared with its app's identifier.
QString digest(const QString& folder);
// <control folder>/<digest>.sock
QString path(const QString& controlFolder, const QString& folder);
// The socket of a project app: in Paths::controlFolder().
QString path(const QString& folder);

// Creates the folder (and its parents) and sets it to 0700, also when it
// was there already.
Status prepareDirectory(const QString& folder);

// Checks that `path` fits a socket address.
Status checkPath(const QString& path);

// A listening, non-blocking socket at `path`. Whatever was at the path is
// replaced: the newest listener takes the path over. The socket file is 0600.
Expected<int> makeListener(const QString& path);

// Reads one line (without its line feed) from `fd`; `buffer` keeps bytes
// read past it for the next call. None at end of stream, on a read error or
// time-out, or when the line would pass `limit` bytes.
std::optional<QByteArray> readLine(int fd, QByteArray& buffer, qint64 limit = kLineLimit);

// Writes every byte; false on an error. Never raises SIGPIPE on a socket.
bool writeAll(int fd, const QByteArray& bytes);

// A connected client socket whose sends and receives each give up after the
// time-out's whole seconds (at least one).
Expected<int> connect(const QString& path, double timeoutSeconds);

// One request line out, one reply line back (not parsed).
Expected<QByteArray> call(const QString& path, const QByteArray& request, double timeoutSeconds);

} // namespace ControlSocket
} // namespace kestro
