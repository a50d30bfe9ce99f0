#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace kestro {

// One watcher of files and folders for the whole process (inotify instances
// are few). A file that is replaced by a rename, as atomic saves and git
// checkouts do, or deleted and created again, is watched again as soon as it
// is back; so is a folder made again where one was moved away from. Main
// thread only.
class DiskWatcher : public QObject {
    Q_OBJECT

public:
    static DiskWatcher& shared();

    // A file or folder as the file system knows it, whatever its name.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // Paths are counted: each `add` needs its own `remove`.
    void add(const QString& path);
    void remove(const QString& path);

Q_SIGNALS:
    // Something changed at `path`, a watched file or folder.
    void changed(const QString& path);

private:
    explicit DiskWatcher(QObject* parent);
    void onChange(const QString& path);
    void watch(const QString& path);

    QFileSystemWatcher m_watcher;
    QHash<QString, int> m_uses;
    // What each watched path named when its watch was made.
    QHash<QString, Identity> m_identities;
};

} // namespace kestro
