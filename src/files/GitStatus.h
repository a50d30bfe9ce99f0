#pragma once

#include "files/GitSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kestro {

// The project's git state for the sidebar: branch, commits ahead of and
// behind the upstream, and the changed files and the folders holding them.
// Read every few seconds off the main thread; a new snapshot is published
// only when it differs from the last one.
class GitStatus : public QObject {
    Q_OBJECT

public:
    using Change = GitSnapshot::Change;
    using Snapshot = GitSnapshot;

    static constexpr std::chrono::milliseconds defaultInterval{3000};

    explicit GitStatus(QObject* parent = nullptr, std::chrono::milliseconds interval = defaultInterval);
    ~GitStatus() override;

    // Watches a folder (reads it now and then at every tick), or stops with
    // an empty path.
    void watch(const QString& folder);
    // Starts one read now, unless one is running or nothing is watched.
    void refresh();

    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    std::optional<Change> change(const QString& path) const;
    bool hasChanges(const QString& folder) const;
    // A read is in flight.
    bool isRefreshing() const { return m_isRefreshing; }

Q_SIGNALS:
    void snapshotChanged();

private:
    void apply(const QString& folder, std::optional<Snapshot> result);

    std::optional<Snapshot> m_snapshot;
    QString m_root;
    QTimer m_timer;
    bool m_isRefreshing = false;
};

} // namespace kestro
