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
// preview.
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
    };

    explicit ProjectsTimeline(Environment environment, QObject* parent = nullptr);

    const ProjectsEntry& entry() const { return m_entry; }
    // When the next read is due by itself.
    QDateTime reloadDate() const { return m_reloadDate; }
    int reads() const { return m_reads; }

public Q_SLOTS:
    // Reads the file and makes the one entry.
    void reload();

Q_SIGNALS:
    void entryChanged();

private Q_SLOTS:
    void reloadTimelines(const QString& kind);

private:
    Environment m_env;
    ProjectsEntry m_entry;
    QDateTime m_reloadDate;
    QTimer* m_timer = nullptr;
    int m_reads = 0;
};

} // namespace kestro::Widget
