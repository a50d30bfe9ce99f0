#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>

namespace kestro {

// One watcher of files and folders for the whole process (inotify instances
// are few). A file that is replaced by a rename, as atomic saves and git
// checkouts do, or deleted and created again, is watched again as soon as it
// is back. Main thread only.
class DiskWatcher : public QObject {
    Q_OBJECT

public:
    static DiskWatcher& shared();

    // Paths are counted: each `add` needs its own `remove`.
    void add(const QString& path);
    void remove(const QString& path);

Q_SIGNALS:
    // Something changed at `path`, a watched file or folder.
    void changed(const QString& path);

private:
    explicit DiskWatcher(QObject* parent);
    void onChange(const QString& path);

    QFileSystemWatcher m_watcher;
    QHash<QString, int> m_uses;
};

} // namespace kestro
