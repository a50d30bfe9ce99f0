#include "platform/InstanceLock.h"

#include "platform/Bus.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestro {

namespace {

QString lockPath(const QByteArray& key) {
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    return Paths::runtimeFolder() + QStringLiteral("/instances/") + QString::fromLatin1(hash.left(12).toHex())
        + QStringLiteral(".lock");
}

// The holder's identifier: a line of at most this many bytes.
constexpr qsizetype kHolderLimit = 255;

} // namespace

InstanceLock::InstanceLock(const QByteArray& key) : m_path(lockPath(key)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

QByteArray InstanceLock::keyFor(const std::optional<QString>& folder, const QString& identifier) {
    if (!folder)
        return identifier.toUtf8();
    const QByteArray given = QFile::encodeName(*folder);
    char resolved[PATH_MAX];
    if (::realpath(given.constData(), resolved))
        return QByteArray(resolved);
    return given;
}

InstanceLock::State InstanceLock::take(const QString& holder) {
    if (m_fd >= 0)
        return State::Taken;
    if (!Paths::ensureFolder(Paths::runtimeFolder(), 0700) ||
        !Paths::ensureFolder(Paths::runtimeFolder() + QStringLiteral("/instances"), 0700))
        return State::Unavailable;
    // Close-on-exec: programs started from here (shells in panes, what runs
    // in them) must not keep the project locked after the instance ends.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform) << "cannot open the instance lock" << m_path << ::strerror(errno);
        return State::Unavailable;
    }
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::HeldElsewhere;
        qCWarning(lcPlatform) << "cannot take the instance lock" << m_path << ::strerror(error);
        return State::Unavailable;
    }
    m_fd = fd;
    const QByteArray name = holder.toUtf8().left(kHolderLimit) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name.constData(), size_t(name.size()), 0) != name.size())
        qCWarning(lcPlatform) << "cannot record the instance in its lock" << m_path << ::strerror(errno);
    return State::Taken;
}

QString InstanceLock::holder() const {
    QFile file;
    if (!RegularFile::open(file, m_path))
        return {};
    const QByteArray line = file.read(kHolderLimit + 1);
    // A name still being written has no line end yet.
    const qsizetype end = line.indexOf('\n');
    return end < 0 ? QString() : QString::fromUtf8(line.left(end));
}

Arrival arrive(InstanceLock& lock, const QString& identifier, const QStringList& urls,
               std::chrono::milliseconds patience, const QString& linkToken) {
    if (lock.take(identifier) != InstanceLock::State::HeldElsewhere)
        return Arrival::First;
    if (!Bus::isAvailable())
        return Arrival::NotResponding;
    const QDeadlineTimer deadline(patience);
    std::chrono::milliseconds pause{100};
    constexpr std::chrono::milliseconds kLongestPause{2000};
    for (;;) {
        // The holder records its name just after taking the lock; a start
        // through another spelling of the folder reaches it by that name.
        const QString holder = lock.holder();
        const QString target = holder.isEmpty() ? identifier : holder;
        // A call that reaches the instance is waited on for all the time
        // left: sending it again would have a busy instance act on it twice.
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        if (urls.isEmpty() ? Bus::activate(target, left) : Bus::openTrusted(target, urls, linkToken, left))
            return Arrival::HandedOver;
        // Not served yet (an instance that took the lock and is still
        // starting) or gone meanwhile: the lock says which.
        if (lock.take(identifier) == InstanceLock::State::Taken)
            return Arrival::First;
        if (deadline.hasExpired())
            return Arrival::NotResponding;
        QThread::msleep(ulong(std::min<qint64>(pause.count(), deadline.remainingTime())));
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace kestro
