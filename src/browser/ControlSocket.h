#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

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
// Longest request line a project app reads: 8 MiB, room for the longest
// arguments a tool takes. Decoding a request costs many times its size, so
// requests stay far below the limit of replies, which carry screenshots.
constexpr qint64 kRequestLimit = 8388608;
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

using Deadline = std::chrono::steady_clock::time_point;

// Reads one line (without its line feed) from `fd`; `buffer` keeps bytes
// read past it for the next call. None at end of stream, on a read error or
// time-out, or when the line would pass `limit` bytes.
std::optional<QByteArray> readLine(int fd, QByteArray& buffer, qint64 limit = kLineLimit);

// The lines of one descriptor, one after another, each within a deadline
// when one is given, and past a line that is too long to keep.
class LineReader {
public:
    enum class Status {
        line,     // a whole line, without its line feed
        ended,    // end of stream or a read error; an unfinished line is dropped
        tooLong,  // the line would pass the limit; the next call skips the rest of it
        timedOut, // the deadline came first; what was read stays for the next call
    };

    explicit LineReader(int fd, qint64 limit = kLineLimit) : m_fd(fd), m_limit(limit) {}
    Status next(QByteArray& line, std::optional<Deadline> deadline = std::nullopt);
    // Whether part of a line has come and its end has not.
    bool isMidLine() const { return m_skipping || !m_buffer.isEmpty(); }

private:
    int m_fd;
    qint64 m_limit;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    // Dropping the bytes of a line that was too long, up to its line feed.
    bool m_skipping = false;
};

// Whether the process at the other end of a connected socket runs as this
// process's user.
bool isOwnUser(int fd);

// Writes every byte; false on an error. Never raises SIGPIPE on a socket.
bool writeAll(int fd, const QByteArray& bytes);
// The same on a non-blocking descriptor, giving up at the deadline.
bool writeAll(int fd, const QByteArray& bytes, Deadline deadline);

// The whole seconds of a time-out, at least one: what a call waits for.
std::chrono::seconds wholeSeconds(double timeoutSeconds);

// A connected client socket whose sends and receives each give up after the
// time-out's whole seconds (at least one). A socket that another user
// listens on is refused before a byte is sent.
Expected<int> connect(const QString& path, double timeoutSeconds);

// One request line out, one reply line back (not parsed), all within the
// time-out's whole seconds (at least one): a peer that trickles its reply
// cannot stretch the call.
Expected<QByteArray> call(const QString& path, const QByteArray& request, double timeoutSeconds);

} // namespace ControlSocket
} // namespace kestro
