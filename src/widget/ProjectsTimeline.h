#pragma once

#include "widget/WidgetParts.h"

#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace kestro::Widget {

// The widget's timeline: one entry at a time, read from the snapshot file
// at start, again 900 s after each read, and whenever the host sends
// ReloadTimelines("KestroProjects") on the session bus. A file that is
// missing or does not decode shows the empty snapshot, or the sample in a
// preview. In the background (as the program runs it) the file is read and
// decoded on a worker, however large it is, and the last entry stays shown
// meanwhile; a reload asked for during a read follows it.
class ProjectsTimeline : public QObject {
    Q_OBJECT
public:
    static constexpr int kReloadAfterMs = 900 * 1000;

    struct Environment {
        // The file to read; AppGroup::snapshotPath() when not set.
        std::function<std::optional<QString>()> snapshotPath;
        std::function<QDateTime()> now;
        bool preview = false;
        // Whether to listen for the host's signal.
        bool listen = true;
        // Whether the file is read on a worker (else at once, on the
        // calling thread).
        bool inBackground = false;
        // Reads the snapshot at a path (ProjectsSnapshot::load when not
        // set); called on the worker in the background.
        std::function<std::optional<ProjectsSnapshot>(const std::optional<QString>&)> load;
    };

    explicit ProjectsTimeline(Environment environment, QObject* parent = nullptr);

    const ProjectsEntry& entry() const { return m_entry; }
    // When the next read is due by itself.
    QDateTime reloadDate() const { return m_reloadDate; }
    int reads() const { return m_reads; }
    // True while a read runs on the worker.
    bool isReading() const { return m_reading; }

public Q_SLOTS:
    // Reads the file and makes the one entry.
    void reload();

Q_SIGNALS:
    void entryChanged();

private Q_SLOTS:
    void reloadTimelines(const QString& kind);

private:
    void apply(const QDateTime& now, const std::optional<ProjectsSnapshot>& loaded);

    Environment m_env;
    ProjectsEntry m_entry;
    QDateTime m_reloadDate;
    QTimer* m_timer = nullptr;
    int m_reads = 0;
    bool m_reading = false;
    bool m_readAgain = false;
};

} // namespace kestro::Widget
