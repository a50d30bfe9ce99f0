#include "platform/FileOperations.h"

#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::FileOperations {

namespace {

Status failure(int error) { return Status::failure(QString::fromLocal8Bit(std::strerror(error))); }

// An owned file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

int retryingOpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Copies `length` bytes (or up to the end) from the offset `in` reads at;
// 0 or an errno value.
int copyRange(int in, int out, off_t length) {
    char buffer[64 * 1024];
    while (length > 0) {
        const ssize_t got = ::read(in, buffer, size_t(std::min<off_t>(length, off_t(sizeof buffer))));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
        length -= got;
    }
    return 0;
}

// Copies one open file of `size` bytes into another, data only: the holes of
// a sparse file stay holes in the copy. 0 or an errno value.
int copyBytes(int in, int out, off_t size) {
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        off_t hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            // A file system that cannot tell: every byte is data.
            data = at;
            hole = size;
        }
        hole = std::min(hole, size);
        if (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0)
            return errno;
        if (const int error = copyRange(in, out, hole - data))
            return error;
        at = hole;
    }
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

int copyEntry(int fromDir, const char* fromName, int toDir, const char* toName, bool& created);

int copyLink(int fromDir, const char* fromName, const struct stat& st, int toDir, const char* toName, bool& created) {
    QByteArray target(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlinkat(fromDir, fromName, target.data(), size_t(target.size()));
        if (length < 0)
            return errno;
        if (length < target.size()) {
            target.truncate(length);
            break;
        }
        target.resize(target.size() * 2); // the link grew meanwhile
    }
    if (::symlinkat(target.constData(), toDir, toName) != 0)
        return errno;
    created = true;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(toDir, toName, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int copyFile(int fromDir, const char* fromName, int toDir, const char* toName, bool& created) {
    // Non-blocking, so that a pipe put in the file's place cannot hang us.
    const Fd in(retryingOpenAt(fromDir, fromName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!in.valid())
        return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EOPNOTSUPP;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    const Fd out(retryingOpenAt(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!out.valid())
        return errno;
    created = true;
    if (const int error = copyBytes(in.get(), out.get(), st.st_size))
        return error;
    if (::fchmod(out.get(), st.st_mode & 07777) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    return 0;
}

int copyFolder(int fromDir, const char* fromName, int toDir, const char* toName, bool& created) {
    const Fd from(retryingOpenAt(fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!from.valid())
        return errno;
    struct stat st {};
    if (::fstat(from.get(), &st) != 0)
        return errno;
    if (::mkdirat(toDir, toName, 0700) != 0)
        return errno;
    created = true;
    const Fd to(retryingOpenAt(toDir, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!to.valid())
        return errno;

    const int listing = ::dup(from.get());
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool inner = false;
        error = copyEntry(from.get(), entry->d_name, to.get(), entry->d_name, inner);
        if (error)
            break;
    }
    ::closedir(dir);
    if (error)
        return error;
    if (::fchmod(to.get(), st.st_mode & 07777) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(to.get(), times);
    return 0;
}

int copyEntry(int fromDir, const char* fromName, int toDir, const char* toName, bool& created) {
    struct stat st {};
    if (::fstatat(fromDir, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return copyLink(fromDir, fromName, st, toDir, toName, created);
    if (S_ISREG(st.st_mode))
        return copyFile(fromDir, fromName, toDir, toName, created);
    if (S_ISDIR(st.st_mode))
        return copyFolder(fromDir, fromName, toDir, toName, created);
    return EOPNOTSUPP;
}

// Removes what a failed copy made; links are removed, never followed.
void removeTree(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dir, name, 0);
        return;
    }
    const int fd = retryingOpenAt(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (DIR* listing = ::fdopendir(fd)) {
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        for (const QByteArray& inner : names)
            removeTree(::dirfd(listing), inner.constData());
        ::closedir(listing);
    } else {
        ::close(fd);
    }
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

// Moves an item to the home Trash the way desktops lay the Trash out: an
// info file that claims the name first, then the item itself, under a name
// that nothing in the Trash has yet. For what the library cannot move: a
// link that leads nowhere, a name that is not UTF-8.
Status trashByHand(const QString& path, const QString& trash) {
    const QByteArray files = QFile::encodeName(trash + QStringLiteral("/files"));
    const QByteArray infos = QFile::encodeName(trash + QStringLiteral("/info"));
    if (!Paths::ensureFolder(QFile::decodeName(files), 0700) || !Paths::ensureFolder(QFile::decodeName(infos), 0700))
        return Status::failure(QStringLiteral("The Trash folder can’t be created."));
    const QByteArray absolute = PathText::bytes(PathText::standardized(path));
    const QByteArray name = PathText::nameBytes(path);
    const QByteArray record = "[Trash Info]\nPath=" + absolute.toPercentEncoding("/") + "\nDeletionDate="
                              + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
    for (int n = 1; n <= 1000; ++n) {
        const QByteArray kept = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray info = infos + '/' + kept + ".trashinfo";
        const Fd fd(retryingOpenAt(AT_FDCWD, info.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return failure(errno);
        }
        if (::write(fd.get(), record.constData(), size_t(record.size())) != record.size()) {
            const int error = errno;
            ::unlink(info.constData());
            return failure(error);
        }
        if (::renameat2(AT_FDCWD, absolute.constData(), AT_FDCWD, (files + '/' + kept).constData(), RENAME_NOREPLACE) == 0)
            return {};
        const int error = errno;
        ::unlink(info.constData());
        if (error != EEXIST)
            return failure(error);
    }
    return failure(EEXIST);
}

} // namespace

bool isAtOrInside(const QString& path, const QString& folder) {
    const QString item = PathText::standardized(path);
    const QString base = PathText::standardized(folder);
    if (item == base)
        return true;
    return item.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

Status createFile(const QString& path) {
    const Fd fd(retryingOpenAt(AT_FDCWD, PathText::bytes(path).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    return fd.valid() ? Status() : failure(errno);
}

Status createFolder(const QString& path) {
    return ::mkdir(PathText::bytes(path).constData(), 0777) == 0 ? Status() : failure(errno);
}

Status rename(const QString& from, const QString& to) {
    const QByteArray source = PathText::bytes(from);
    const QByteArray target = PathText::bytes(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return failure(errno);
    // A file system without the no-replace flag. A link to the new name
    // cannot replace anything either; a folder cannot be linked, so it is
    // checked just before the move.
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return failure(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::link(source.constData(), target.constData()) != 0)
            return failure(errno);
        ::unlink(source.constData());
        return {};
    }
    if (::lstat(target.constData(), &st) == 0)
        return failure(EEXIST);
    return ::rename(source.constData(), target.constData()) == 0 ? Status() : failure(errno);
}

Status moveToTrash(const QString& path) {
    // Without the home Trash the library would make "files" and "info"
    // folders in the current folder; it falls back to this one.
    const QString trash = Paths::dataHome() + QStringLiteral("/Trash");
    if (!Paths::ensureFolder(trash, 0700))
        return Status::failure(QStringLiteral("The Trash folder can’t be created."));
    // The library refuses a link that leads nowhere (a missing target, a
    // loop of links): such a link goes by hand.
    struct stat info {};
    const QByteArray native = PathText::bytes(path);
    if (PathText::isEncoded(path)
        || (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0))
        return trashByHand(path, trash);
    QFile item(path);
    if (item.moveToTrash())
        return {};
    return Status::failure(item.errorString());
}

Status copy(const QString& from, const QString& to) {
    if (isAtOrInside(to, from))
        return failure(EINVAL);
    const Fd fromDir(retryingOpenAt(AT_FDCWD, PathText::bytes(PathText::folderOf(from)).constData(),
                                    O_RDONLY | O_DIRECTORY));
    const Fd toDir(retryingOpenAt(AT_FDCWD, PathText::bytes(PathText::folderOf(to)).constData(),
                                  O_RDONLY | O_DIRECTORY));
    if (!fromDir.valid() || !toDir.valid())
        return failure(errno);
    const QByteArray fromName = PathText::nameBytes(from);
    const QByteArray toName = PathText::nameBytes(to);
    bool created = false;
    const int error = copyEntry(fromDir.get(), fromName.constData(), toDir.get(), toName.constData(), created);
    if (!error)
        return {};
    if (created)
        removeTree(toDir.get(), toName.constData());
    return failure(error);
}

qsizetype baseNameLength(const QString& name) {
    // As a path's extension: the part after the last dot of the last
    // component, unless that dot starts the name (".bashrc" has none).
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= slash + 1 || dot == name.size() - 1)
        return name.size();
    return dot;
}

} // namespace kestro::FileOperations
