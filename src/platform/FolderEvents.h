#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

namespace kestro {

// The names in one folder that changed, from a single inotify watch on the
// folder: files created, written, touched, renamed in or out, deleted. One
// watch, however many files the folder holds, and nothing to do while
// nothing changes. When the kernel's queue overflowed or the folder itself
// went, single names are not known any more and the owner reads the whole
// folder again (`take` reports that). Main thread only.
class FolderEvents : public QObject {
    Q_OBJECT

public:
    explicit FolderEvents(QString folder, QObject* parent = nullptr);
    ~FolderEvents() override;

    // Whether the folder is watched now. A folder that does not exist yet,
    // or went, is watched again by `watch`.
    bool isWatching() const { return m_watch >= 0; }
    // Starts watching when the folder is not watched; answers isWatching().
    // Everything before a successful start counts as unknown.
    bool watch();

    // What changed since the last take: the names, or nullopt when anything
    // may have (the first take, an overflow, a folder that went). Reads the
    // kernel's queue first, so it is complete even when the event loop did
    // not run.
    std::optional<QSet<QString>> take();

Q_SIGNALS:
    // Something changed; `take` tells what.
    void changed();

private:
    void drain();
    void lose();

    QString m_folder;
    int m_fd = -1;
    int m_watch = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QString> m_names;
    bool m_unknown = true;
};

} // namespace kestro
