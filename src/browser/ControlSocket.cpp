/*
 * Makes, finds and speaks over the Unix sockets that carry one request or reply per line. A server
 * takes its descriptor from makeListener() and reads through a LineReader; a client uses call(),
 * which connects, writes a line and reads one back under a single deadline. Both ends check with
 * isOwnUser() that the peer runs as the same user before any data passes. Deadlines are points on
 * the steady clock, so a retry or a partial transfer never extends them.
 */
#include "browser/ControlSocket.h"

#include "platform/Paths.h"
#include "spaces/SpaceApps.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestro::ControlSocket {

namespace {

constexpr qsizetype kChunk = 65536;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Waits until `fd` reports `events` or the deadline passes: false for the
// deadline. Without a deadline it does not wait.
bool waitFor(int fd, short events, std::optional<Deadline> deadline) {
    // The read or write that follows then does its own blocking, or fails under the descriptor's
    // own time-outs.
    if (!deadline)
        return true;
    for (;;) {
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as already passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{fd, events, 0};
        // Capped so that the value fits poll's int; the loop goes on from there, so 150 s are
        // waited as 60, 60 and 30.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<qint64>(left.count(), 60000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the read or write that follows reports the error
    }
}

Expected<sockaddr_un> address(const QString& path) {
    const QByteArray bytes = path.toUtf8();
    // The limit counts UTF-8 bytes, not characters: "é" takes two.
    if (bytes.size() > kPathLimit)
        return Expected<sockaddr_un>::failure(QStringLiteral("Socket path is too long: ") + path);
    sockaddr_un address;
    // The zeros left behind the copied bytes end the path.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return address;
}

} // namespace

QString digest(const QString& folder) { return SpaceApps::digest(folder); }

QString path(const QString& controlFolder, const QString& folder) {
    return controlFolder + u'/' + digest(folder) + QStringLiteral(".sock");
}

QString path(const QString& folder) { return path(Paths::controlFolder(), folder); }

// mkpath() also succeeds for a folder that is already there, so the mode is set again on each
// call, whatever it was before.
Status prepareDirectory(const QString& folder) {
    if (!QDir().mkpath(folder))
        return Status::failure(QStringLiteral("Couldn\u2019t create the folder ") + folder);
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return Status::failure(QStringLiteral("Couldn\u2019t protect the folder ") + folder + QStringLiteral(": ")
                               + systemError(errno));
    return {};
}

Status checkPath(const QString& path) {
    // Only builds the address and drops it; the file system is not touched.
    const auto checked = address(path);
    return checked ? Status() : Status::failure(checked.error());
}

Expected<int> makeListener(const QString& path) {
    const auto addr = address(path);
    if (!addr)
        return Expected<int>::failure(addr.error());
    // bind() refuses a path that exists, even when the socket file there has no listener any more,
    // so the old file goes first.
    const QByteArray file = QFile::encodeName(path);
    ::unlink(file.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Expected<int>::failure(QStringLiteral("socket() failed: ") + systemError(errno));
    // The chain stops at the first step that fails, and its errno is kept before close() and
    // unlink() can overwrite it. The mode is set before listen(), as nobody can connect until
    // then.
    int failure = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0
        || ::chmod(file.constData(), 0600) != 0 || ::listen(fd, 16) != 0)
        failure = errno;
    if (failure) {
        ::close(fd);
        ::unlink(file.constData());
        return Expected<int>::failure(QStringLiteral("Couldn\u2019t listen at ") + path + QStringLiteral(": ")
                                      + systemError(failure));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The caller owns the descriptor. It is non-blocking because ControlServer accepts until
    // EAGAIN tells it the queue is empty.
    return fd;
}

// Bytes after the line feed stay in `buffer`, so the caller must pass the same one again: "a\nb"
// gives "a" and keeps "b". An end of stream, an error or a passed limit all give none.
std::optional<QByteArray> readLine(int fd, QByteArray& buffer, qint64 limit) {
    qsizetype scanned = 0;
    char chunk[kChunk];
    for (;;) {
        const qsizetype at = buffer.indexOf('\n', scanned);
        if (at >= 0) {
            QByteArray line = buffer.left(at);
            buffer.remove(0, at + 1);
            return line;
        }
        // What is held has no line feed, so the next search starts behind it and a long line is
        // not scanned over and over.
        scanned = buffer.size();
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        if (buffer.size() + got > limit)
            return std::nullopt;
        buffer.append(chunk, got);
    }
}

// Lines already held are handed out before any wait, even past the deadline. The buffer outlives
// the call: after timedOut, calling again with a later deadline goes on with the same half-read
// line, which ControlServer relies on.
LineReader::Status LineReader::next(QByteArray& line, std::optional<Deadline> deadline) {
    char chunk[kChunk];
    for (;;) {
        const qsizetype at = m_buffer.indexOf('\n', m_scanned);
        // The end of an over-long line, reported earlier as tooLong; normal reading resumes behind
        // it.
        if (at >= 0 && m_skipping) {
            m_buffer.remove(0, at + 1);
            m_scanned = 0;
            m_skipping = false;
            continue;
        }
        if (at >= 0) {
            line = m_buffer.left(at);
            m_buffer.remove(0, at + 1);
            m_scanned = 0;
            return Status::line;
        }
        // Everything held belongs to the dropped line, so skipping never stores more than one
        // chunk.
        if (m_skipping)
            m_buffer.clear();
        m_scanned = m_buffer.size();
        if (!waitFor(m_fd, POLLIN, deadline))
            return Status::timedOut;
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // A last line without its line feed is not handed out.
        if (got <= 0)
            return Status::ended;
        // With a limit of 100, 90 bytes held and 20 read, the line is refused. If the line feed is
        // at index 4 of those 20, the 15 bytes behind it start the next line; if there is none,
        // m_skipping makes later calls drop bytes until one comes.
        if (!m_skipping && m_buffer.size() + got > m_limit) {
            // Whatever of the line is held goes; the rest is dropped as it comes.
            const QByteArrayView read(chunk, got);
            const qsizetype end = read.indexOf('\n');
            m_buffer = end >= 0 ? QByteArray(chunk + end + 1, got - end - 1) : QByteArray();
            m_scanned = 0;
            m_skipping = end < 0;
            return Status::tooLong;
        }
        m_buffer.append(chunk, got);
    }
}

namespace {

bool writeAll(int fd, const QByteArray& bytes, std::optional<Deadline> deadline) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    bool socket = true;
    while (left > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error; without it SIGPIPE could end the
        // process. A descriptor that is no socket falls back to write() for the rest of the call.
        ssize_t sent = socket ? ::send(fd, data, static_cast<size_t>(left), MSG_NOSIGNAL) : -1;
        if (sent < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (!socket)
            sent = ::write(fd, data, static_cast<size_t>(left));
        if (sent < 0 && errno == EINTR)
            continue;
        // Without a deadline, a full socket falls through to the failure below.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
            continue;
        }
        if (sent <= 0)
            return false;
        // A send may take only part: 4 of 10 bytes leave 6 for the next round.
        data += sent;
        left -= sent;
    }
    return true;
}

} // namespace

bool isOwnUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies the peer's user id, and this works from either end of the connection. A
    // failed lookup counts as another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

bool writeAll(int fd, const QByteArray& bytes) { return writeAll(fd, bytes, std::nullopt); }

bool writeAll(int fd, const QByteArray& bytes, Deadline deadline) {
    // The explicit optional picks the overload above; a plain Deadline would make this function
    // call itself.
    return writeAll(fd, bytes, std::optional<Deadline>(deadline));
}

std::chrono::seconds wholeSeconds(double timeoutSeconds) {
    // 2.9 becomes 2, 0.4 and -5 become 1, and so do infinity and NaN. The cap at 1e9 keeps the
    // conversion in range for huge values.
    return std::chrono::seconds(
        std::isfinite(timeoutSeconds) ? std::max<qint64>(1, static_cast<qint64>(std::min(timeoutSeconds, 1e9))) : 1);
}

Expected<int> connect(const QString& path, double timeoutSeconds) {
    const auto addr = address(path);
    if (!addr)
        return Expected<int>::failure(addr.error());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Expected<int>::failure(QStringLiteral("socket() failed"));
    // Whole seconds, as the kernel's time-outs are set here; never zero,
    // which would mean waiting for ever.
    timeval limit{};
    // Set before connecting, because the send time-out also limits connect() while the listener's
    // queue is full.
    limit.tv_sec = static_cast<time_t>(wholeSeconds(timeoutSeconds).count());
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0) {
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(fd);
        return Expected<int>::failure(systemError(error));
    }
    // What is asked of the project app goes to no one else.
    if (!isOwnUser(fd)) {
        ::close(fd);
        return Expected<int>::failure(QStringLiteral("Another user listens on this socket"));
    }
    // Still a blocking descriptor, and the caller's to close.
    return fd;
}

Expected<QByteArray> call(const QString& path, const QByteArray& request, double timeoutSeconds) {
    // Taken before connecting, so that time counts too: of 10 s, a connect of 3 s leaves 7 for the
    // write and the reply.
    const Deadline deadline = std::chrono::steady_clock::now() + wholeSeconds(timeoutSeconds);
    const auto fd = connect(path, timeoutSeconds);
    if (!fd)
        return Expected<QByteArray>::failure(fd.error());
    // From here every wait counts against the one deadline.
    ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) | O_NONBLOCK);
    if (!writeAll(*fd, request + '\n', deadline)) {
        ::close(*fd);
        return Expected<QByteArray>::failure(QStringLiteral("Kestro closed the connection"));
    }
    LineReader reader(*fd);
    QByteArray line;
    const LineReader::Status status = reader.next(line, deadline);
    ::close(*fd);
    // A time-out, a closed connection and an over-long reply all end in this one message.
    if (status != LineReader::Status::line)
        return Expected<QByteArray>::failure(QStringLiteral("Kestro didn\u2019t answer in time"));
    return line;
}

} // namespace kestro::ControlSocket
