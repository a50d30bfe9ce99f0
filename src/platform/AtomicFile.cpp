#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::AtomicFile {

namespace {
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

Status write(const QString& path, const QByteArray& data, unsigned mode) { return write(path, data, mode, {}, nullptr); }

Status write(const QString& path, const QByteArray& data, unsigned mode, const std::function<bool()>& stillCurrent,
             bool* stale) {
    if (stale)
        *stale = false;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray temp = target + ".XXXXXX";

    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Status::failure(QStringLiteral("%1: %2").arg(path, errnoText()));

    auto fail = [&](const QString& what) {
        const QString reason = errnoText();
        ::close(fd);
        ::unlink(temp.constData());
        return Status::failure(QStringLiteral("%1: %2: %3").arg(path, what, reason));
    };

    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("cannot set permissions"));
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("cannot write"));
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("cannot sync"));
    if (::close(fd) != 0) {
        const QString reason = errnoText();
        ::unlink(temp.constData());
        return Status::failure(QStringLiteral("%1: %2").arg(path, reason));
    }
    if (stillCurrent && !stillCurrent()) {
        ::unlink(temp.constData());
        if (stale)
            *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString reason = errnoText();
        ::unlink(temp.constData());
        return Status::failure(QStringLiteral("%1: %2").arg(path, reason));
    }
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace kestro::AtomicFile
