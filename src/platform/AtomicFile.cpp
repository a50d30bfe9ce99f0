#include "platform/AtomicFile.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/capability.h>
#include <optional>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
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

constexpr QByteArrayView kMark(".kestro-tmp.");
constexpr qsizetype kRandom = 6;
// The longest a file name may be, and room for the rest of a temporary's.
constexpr qsizetype kNameMax = NAME_MAX;
constexpr qsizetype kTemporaryRoom = 1 + kMark.size() + 10 + 1 + kRandom;

// The writer a temporary's name gives, when `name` is one.
std::optional<pid_t> writerOf(QByteArrayView name) {
    if (name.size() < 2 + kMark.size() + 2 + kRandom || name.front() != '.')
        return std::nullopt;
    for (const char c : name.last(kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    QByteArrayView rest = name.chopped(kRandom);
    if (!rest.endsWith('.'))
        return std::nullopt;
    rest.chop(1);
    qsizetype digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest.at(rest.size() - 1 - digits))))
        ++digits;
    if (digits == 0 || digits > 10 || !rest.chopped(digits).endsWith(kMark) || rest.size() - digits <= kMark.size() + 1)
        return std::nullopt;
    const long long pid = rest.last(digits).toLongLong();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid_t(pid);
}

// A temporary's name beside `target`, without its random part. A long file
// name gives up its end, so that the whole stays a valid name.
QByteArray temporaryStem(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1).left(kNameMax - kTemporaryRoom);
    return folder + '.' + name + kMark.toByteArray() + QByteArray::number(::getpid()) + '.';
}

// Removes what writes that no longer run left in `folder`: a temporary of a
// process that is gone. Our own process's temporaries belong to writes
// still under way on other threads.
void sweep(const QByteArray& folder) {
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    const pid_t self = ::getpid();
    while (const struct dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            continue;
        const std::optional<pid_t> writer = writerOf(entry->d_name);
        if (!writer || *writer == self || ::kill(*writer, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// Gives the file open as `fd` the extended attributes of the file at `from`,
// its access control list among them. What cannot be read or set is left out.
void copyAttributes(const QByteArray& from, int fd) {
    const int source = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (source < 0)
        return;
    QByteArray names;
    for (ssize_t size = ::flistxattr(source, nullptr, 0); size > 0; size = ::flistxattr(source, nullptr, 0)) {
        names.resize(size);
        const ssize_t got = ::flistxattr(source, names.data(), size_t(size));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        names.clear();
        if (errno != ERANGE)
            break;
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::fgetxattr(source, name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(source, name.constData(), value.data(), size_t(size));
        if (got >= 0)
            (void)::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0);
    }
    ::close(source);
}

// The new contents, ready to take the target's place. The file is written
// without a name where the file system allows it and is given its
// temporary name only when asked, just before the rename.
class Staged {
public:
    Staged(const QString& path, const QByteArray& target)
        : m_path(path), m_target(target), m_stem(temporaryStem(target)),
          m_folder(QFile::encodeName(QFileInfo(path).absolutePath())) {}
    ~Staged() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    Status stage(const QByteArray& data, unsigned mode, const std::optional<Owner>& owner = std::nullopt) {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files.
            QByteArray name = m_stem + QByteArray(kRandom, 'X');
            m_fd = ::mkstemp(name.data());
            if (m_fd < 0)
                return failure(m_path, {});
            ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
            m_name = name;
        }
        // Before the owner, who alone may set them; the owner before the
        // permissions, as a change of owner clears the set-id bits. What
        // cannot be given is left as made (a file system without owners).
        if (owner) {
            copyAttributes(m_target, m_fd);
            if (::fchown(m_fd, owner->uid, owner->gid) != 0)
                (void)::fchown(m_fd, uid_t(-1), owner->gid);
        }
        if (::fchmod(m_fd, mode) != 0)
            return failure(m_path, QStringLiteral("cannot set permissions"));
        if (!writeAll(m_fd, data))
            return failure(m_path, QStringLiteral("cannot write"));
        if (::fsync(m_fd) != 0)
            return failure(m_path, QStringLiteral("cannot sync"));
        return {};
    }

    // Gives the staged file its temporary name (it may have one already).
    // Nothing else happens between this and the rename: the descriptor,
    // synced already, closes with the holder.
    Status name() {
        if (m_name.isEmpty() && !link())
            return failure(m_path, QStringLiteral("cannot name the new file"));
        return {};
    }

    const QByteArray& temporary() const { return m_name; }
    const QByteArray& folder() const { return m_folder; }
    // The temporary name is gone: it took the target's place, or was removed.
    void unnamed() { m_name.clear(); }

private:
    bool link() {
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[kRandom + 2];
            std::snprintf(suffix, sizeof suffix, "%06x", QRandomGenerator::global()->bounded(0x1000000));
            const QByteArray name = m_stem + suffix;
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0) {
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
    QByteArray m_stem;
    QByteArray m_folder;
    QByteArray m_name;
    int m_fd = -1;
};

void syncFolder(const QByteArray& folder) {
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

Status renameOver(Staged& staged, const QString& path, const QByteArray& target) {
    if (const Status named = staged.name(); !named)
        return named;
    if (::rename(staged.temporary().constData(), target.constData()) != 0)
        return failure(path, {});
    staged.unnamed();
    syncFolder(staged.folder());
    sweep(staged.folder());
    return {};
}

int openOld(const QByteArray& name) {
    return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

bool askOpen(const QByteArray& name, const std::function<bool(int)>& wasExpected) {
    const int fd = openOld(name);
    if (fd < 0)
        return false;
    const bool expected = wasExpected(fd);
    ::close(fd);
    return expected;
}

// Gives the file under the staged temporary name a name of its own beside
// `target`, one no later write sweeps away, and returns where it is now
// (under its temporary name still, when no other name can be had).
QByteArray keepAside(Staged& staged, const QByteArray& target) {
    const QByteArray temp = staged.temporary();
    staged.unnamed();
    const QByteArray stem = target.left(kNameMax - kTemporaryRoom + target.lastIndexOf('/') + 1) + ".kestro-kept.";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[kRandom + 2];
        std::snprintf(suffix, sizeof suffix, "%06x", QRandomGenerator::global()->bounded(0x1000000));
        const QByteArray name = stem + suffix;
        if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return temp;
}

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

bool canGive(const Owner& owner) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) == 0 && (caps[0].effective & (1u << CAP_CHOWN)))
        return true;
    if (owner.uid != ::geteuid())
        return false;
    if (owner.gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, owner.gid) != groups.begin() + got;
}

Status write(const QString& path, const QByteArray& data, unsigned mode) { return write(path, data, mode, {}, nullptr); }

Status write(const QString& path, const QByteArray& data, unsigned mode, const std::function<bool()>& stillCurrent,
             bool* stale, std::optional<Owner> owner) {
    if (stale)
        *stale = false;
    const QByteArray target = QFile::encodeName(path);
    Staged staged(path, target);
    if (const Status status = staged.stage(data, mode, owner); !status)
        return status;
    if (stillCurrent && !stillCurrent()) {
        if (stale)
            *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    }
    return renameOver(staged, path, target);
}

Status replace(const QString& path, const QByteArray& data, unsigned mode,
               const std::function<bool(int fd)>& wasExpected, bool* stale, std::optional<Owner> owner) {
    *stale = false;
    const QByteArray target = QFile::encodeName(path);
    Staged staged(path, target);
    if (const Status status = staged.stage(data, mode, owner); !status)
        return status;
    if (const Status named = staged.name(); !named)
        return named;
    const QByteArray& temp = staged.temporary();
    auto refuse = [&] {
        *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    };

    // Swap the new file in, then look at what was swapped out: a change that
    // landed while the new file was written is there, and the old file goes
    // back in one step.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        const int old = openOld(temp);
        if (old < 0 || !wasExpected(old)) {
            if (old >= 0)
                ::close(old);
            if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
                // The changed file cannot go back (the target went away, or
                // the folder refuses): it is kept beside it and named.
                const QByteArray kept = keepAside(staged, target);
                syncFolder(staged.folder());
                *stale = true;
                return Status::failure(
                    QStringLiteral("%1: changed while being written and could not be put back; it is kept as %2")
                        .arg(path, QFile::decodeName(kept)));
            }
            syncFolder(staged.folder());
            return refuse();
        }
        // The old file loses its name at once, so that a save killed from
        // here on leaves nothing in the folder.
        ::unlink(temp.constData());
        staged.unnamed();
        struct stat looked {};
        ::fstat(old, &looked);
        syncFolder(staged.folder());
        // A writer that found the old file just before the swap (its open
        // resolved, its truncation or write not yet done) has had the sync's
        // time to land in it too. Such a change is put back as the old
        // file's content, as it no longer has a name to go back by.
        struct stat now = looked;
        ::fstat(old, &now);
        if (!sameState(looked, now) && !wasExpected(old)) {
            const std::optional<QByteArray> theirs = RegularFile::readAll(old);
            ::close(old);
            if (theirs)
                (void)write(path, *theirs, now.st_mode & 07777);
            return refuse();
        }
        ::close(old);
        sweep(staged.folder());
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

Status writeInPlace(const QString& path, const QByteArray& data, const std::function<bool(int fd)>& wasExpected,
                    bool* stale) {
    *stale = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(path, {});
    auto fail = [&](const QString& what) {
        const Status status = failure(path, what);
        ::close(fd);
        return status;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail({});
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::failure(QStringLiteral("%1: not a regular file").arg(path));
    }
    if (wasExpected && !wasExpected(fd)) {
        ::close(fd);
        *stale = true;
        return Status::failure(QStringLiteral("%1: changed while being written").arg(path));
    }
    if (data.size() > st.st_size && ::fallocate(fd, 0, 0, data.size()) != 0 && errno != EOPNOTSUPP) {
        // A claim that failed half way may have grown the file.
        const int error = errno;
        (void)::ftruncate(fd, st.st_size);
        errno = error;
        return fail(QStringLiteral("cannot make room"));
    }
    if (::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, data))
        return fail(QStringLiteral("cannot write"));
    if (::ftruncate(fd, data.size()) != 0)
        return fail(QStringLiteral("cannot write"));
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("cannot sync"));
    ::close(fd);
    return {};
}

bool isTemporary(QByteArrayView name) { return writerOf(name).has_value(); }

bool isTemporary(const QString& name) {
    return name.startsWith(u'.') && isTemporary(QByteArrayView(QFile::encodeName(name)));
}

} // namespace kestro::AtomicFile
