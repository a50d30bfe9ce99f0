#include "files/DiskWatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace kestro {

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
    if (m_uses[path]++ == 0 && QFileInfo::exists(path))
        m_watcher.addPath(path);
}

void DiskWatcher::remove(const QString& path) {
    auto it = m_uses.find(path);
    if (it == m_uses.end())
        return;
    if (--it.value() == 0) {
        m_uses.erase(it);
        m_watcher.removePath(path);
    }
}

void DiskWatcher::onChange(const QString& path) {
    // inotify forgets a path whose file was replaced or removed: watch every
    // path that is back on disk again.
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (auto it = m_uses.cbegin(); it != m_uses.cend(); ++it)
        if (!watched.contains(it.key()) && QFileInfo::exists(it.key()))
            m_watcher.addPath(it.key());
    Q_EMIT changed(path);
}

} // namespace kestro
