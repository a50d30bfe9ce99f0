#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::RegularFile {

int openForReading(const QString& path, Links links) {
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = known ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

namespace {

// Reads from the start until the end, or until more than `limit` bytes
// came when a limit is given.
std::optional<QByteArray> readUpTo(int fd, std::optional<qint64> limit) {
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        if (limit && bytes.size() > *limit)
            return bytes;
    }
}

} // namespace

std::optional<QByteArray> readAll(int fd) { return readUpTo(fd, std::nullopt); }

std::optional<QByteArray> readAtMost(const QString& path, qint64 limit) {
    const int fd = openForReading(path);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && info.st_size <= limit)
        bytes = readUpTo(fd, limit);
    ::close(fd);
    if (bytes && bytes->size() > limit)
        return std::nullopt;
    return bytes;
}

Expected<QByteArray> read(const QString& path) {
    const auto failure = [&path](int error) {
        const QString reason = error == EINVAL ? QStringLiteral("not a regular file")
                                               : QString::fromLocal8Bit(std::strerror(error));
        return Expected<QByteArray>::failure(QStringLiteral("%1: %2").arg(path, reason));
    };
    const int fd = openForReading(path);
    if (fd < 0)
        return failure(errno);
    std::optional<QByteArray> bytes = readAll(fd);
    const int error = errno;
    ::close(fd);
    if (!bytes)
        return failure(error);
    return std::move(*bytes);
}

bool holdsExactly(const QString& path, const QByteArray& bytes) {
    const Expected<QByteArray> current = read(path);
    return current && *current == bytes;
}

bool open(QFile& file, const QString& path) {
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace kestro::RegularFile
