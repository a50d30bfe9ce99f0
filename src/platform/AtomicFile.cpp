#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::AtomicFile {

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

Status failure(const QString& path, const QString& what) {
    const QString reason = errnoText();
    return Status::failure(what.isEmpty() ? QStringLiteral("%1: %2").arg(path, reason)
                                          : QStringLiteral("%1: %2: %3").arg(path, what, reason));
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The new contents under a temporary name next to the target, ready to be
// renamed. The file is written without a name where the file system allows
// it and linked only once complete, so a writer killed on the way leaves
// nothing in the folder.
class Staged {
public:
    Staged(const QString& path, const QByteArray& target) : m_path(path), m_target(target) {}
    ~Staged() {
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    Status stage(const QByteArray& data, unsigned mode) {
        const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
        int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        const bool anonymous = fd >= 0;
        if (!anonymous) {
            // A file system without unnamed files.
            QByteArray name = m_target + ".XXXXXX";
            fd = ::mkstemp(name.data());
            if (fd < 0)
                return failure(m_path, {});
            m_name = name;
        }
        auto fail = [&](const QString& what) {
            const Status status = failure(m_path, what);
            ::close(fd);
            return status;
        };
        if (::fchmod(fd, mode) != 0)
            return fail(QStringLiteral("cannot set permissions"));
        if (!writeAll(fd, data))
            return fail(QStringLiteral("cannot write"));
        if (::fsync(fd) != 0)
            return fail(QStringLiteral("cannot sync"));
        if (anonymous && !link(fd))
            return fail(QStringLiteral("cannot name the new file"));
        if (::close(fd) != 0)
            return failure(m_path, {});
        return {};
    }

    const QByteArray& name() const { return m_name; }
    // The staged file took the target's place: its name is the target's now.
    void renamed() { m_name.clear(); }

private:
    bool link(int fd) {
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%06x", QRandomGenerator::global()->bounded(0x1000000));
            const QByteArray name = m_target + '.' + suffix;
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    QString m_path;
    QByteArray m_target;
    QByteArray m_name;
};

void syncFolder(const QString& path) {
    const int dirFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

Status renameOver(Staged& staged, const QString& path, const QByteArray& target) {
    if (::rename(staged.name().constData(), target.constData()) != 0)
        return failure(path, {});
    staged.renamed();
    syncFolder(path);
    return {};
}

bool askOpen(const QByteArray& name, const std::function<bool(int)>& wasExpected) {
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool expected = wasExpected(fd);
    ::close(fd);
    return expected;
}

} // namespace

Status write(const QString& path, const QByteArray& data, unsigned mode) { return write(path, data, mode, {}, nullptr); }

Status write(const QString& path, const QByteArray& data, unsigned mode, const std::function<bool()>& stillCurrent,
             bool* stale) {
    if (stale)
        *stale = false;
    const QByteArray target = QFile::encodeName(path);
    Staged staged(path, target);
    if (const Status status = staged.stage(data, mode); !status)
        return status;
    if (stillCurrent && !stillCurrent()) {
        if (stale)
            *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    }
    return renameOver(staged, path, target);
}

Status replace(const QString& path, const QByteArray& data, unsigned mode,
               const std::function<bool(int fd)>& wasExpected, bool* stale) {
    *stale = false;
    const QByteArray target = QFile::encodeName(path);
    Staged staged(path, target);
    if (const Status status = staged.stage(data, mode); !status)
        return status;
    const QByteArray& temp = staged.name();
    auto refuse = [&] {
        *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    };

    // Swap the new file in, then look at what was swapped out: a change that
    // landed while the new file was written is there, and goes back. The look
    // comes after the folder is synced, so that a writer that found the old
    // file just before the swap (its open resolved, its truncation or write
    // not yet done) has had that time to land in it too.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        syncFolder(path);
        if (!askOpen(temp, wasExpected)) {
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
            syncFolder(path);
            return refuse();
        }
        // The staged name now holds the old file, which the destructor removes.
        return {};
    }
    if (errno == ENOENT)
        return refuse();
    if (errno != EINVAL && errno != ENOSYS)
        return failure(path, {});
    // A file system that cannot exchange: look just before the rename.
    if (!askOpen(target, wasExpected))
        return refuse();
    return renameOver(staged, path, target);
}

} // namespace kestro::AtomicFile
