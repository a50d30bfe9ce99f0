#include "files/DiskWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <sys/stat.h>

namespace kestro {

namespace {

// Which file or folder `path` names now: its device and inode.
std::optional<DiskWatcher::Identity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return DiskWatcher::Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

DiskWatcher& DiskWatcher::shared() {
    static QPointer<DiskWatcher> instance;
    if (!instance)
        instance = new DiskWatcher(QCoreApplication::instance());
    return *instance;
}

DiskWatcher::DiskWatcher(QObject* parent) : QObject(parent) {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DiskWatcher::onChange);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DiskWatcher::onChange);
}

void DiskWatcher::add(const QString& path) {
    if (m_uses[path]++ == 0)
        watch(path);
}

void DiskWatcher::watch(const QString& path) {
    const std::optional<Identity> identity = identityOf(path);
    if (identity && m_watcher.addPath(path))
        m_identities.insert(path, *identity);
}

void DiskWatcher::remove(const QString& path) {
    auto it = m_uses.find(path);
    if (it == m_uses.end())
        return;
    if (--it.value() == 0) {
        m_uses.erase(it);
        m_identities.remove(path);
        m_watcher.removePath(path);
    }
}

void DiskWatcher::onChange(const QString& path) {
    // inotify forgets a path whose file was replaced or removed, and a
    // folder's watch follows the folder when it is moved: watch every path
    // again that is back on disk, or now names another file or folder.
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (auto it = m_uses.cbegin(); it != m_uses.cend(); ++it) {
        const QString& p = it.key();
        if (watched.contains(p)) {
            const auto known = m_identities.constFind(p);
            if (known != m_identities.cend() && identityOf(p) == *known)
                continue;
            m_identities.remove(p);
            m_watcher.removePath(p);
        }
        watch(p);
    }
    Q_EMIT changed(path);
}

} // namespace kestro
