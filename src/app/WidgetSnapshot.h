#pragma once

#include "attention/AttentionItem.h"
#include "projects/PresenceScanner.h"
#include "shared/ProjectsSnapshot.h"
#include "spaces/SpaceTheme.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace kestro {

class ClaudeAttention;
class ProjectsLibrary;

// Keeps the desktop widget's projects.json current, in the host only: every
// 5 seconds it builds the snapshot of the projects and the agents that wait,
// and when that differs from what the file holds, and the last write lies 10
// seconds or more back, it replaces the file and sends the bus signal
// ReloadTimelines("KestroProjects") that the widget listens for.
class WidgetSnapshot : public QObject {
    Q_OBJECT
public:
    // What the writer reads and where it writes; tests replace it.
    struct Environment {
        // The project folders, in the library's (name) order.
        std::function<QStringList()> projects;
        std::function<bool(const QString& folder)> isRunning;
        std::function<ProjectPresence(const QString& folder)> presence;
        std::function<QDateTime(const QString& folder)> lastUsed;
        std::function<QList<AttentionItem>()> waiting;
        // The folder's space; SpaceStore::load when not set.
        std::function<SpaceTheme(const QString& folder)> space;
        // A steady clock, so that setting the wall clock back does not hold
        // the writes back by as much.
        std::function<std::chrono::steady_clock::time_point()> now;
        // Where the file goes; the group container's projects.json when not set.
        std::function<std::optional<QString>()> snapshotPath;
        // Makes the group container before the first read (not set: nothing).
        std::function<void()> createContainer;
        // Tells the widget to read the file again; the bus signal when not set.
        std::function<void()> reloadTimelines;
        // A space app: start() does nothing.
        bool isFolderApp = false;
        int tickMs = 5000;
    };

    static constexpr std::chrono::milliseconds kSpacing{10000};
    static constexpr int kListed = 12;

    // The environment that reads `library` and `attention`.
    static Environment liveEnvironment(ProjectsLibrary& library, ClaudeAttention& attention);

    explicit WidgetSnapshot(Environment environment, QObject* parent = nullptr);

    // Reads the file as it is, writes at once when due and then ticks. Does
    // nothing in a space app or when started already.
    void start();
    // Builds the snapshot and writes it when it changed and is due.
    void update();
    bool isStarted() const { return m_timer != nullptr; }
    const std::optional<ProjectsSnapshot>& written() const { return m_written; }

    // The snapshot: online and waiting projects first, then the others up to
    // 12 in all, each part by last use (ties in library order); then the
    // waiting items of listed projects.
    static ProjectsSnapshot make(const QStringList& projects, const std::function<bool(const QString&)>& isRunning,
                                 const std::function<ProjectPresence(const QString&)>& presence,
                                 const std::function<QDateTime(const QString&)>& lastUsed,
                                 const QList<AttentionItem>& waiting,
                                 const std::function<SpaceTheme(const QString&)>& space = {});
    // Whether a glyph on this accent reads better in near-black than white.
    static bool darkInk(const QColor& accent);
    // The time a snapshot carries: seconds since 1970; the distant past
    // (year 1) for an invalid date.
    static double snapshotDate(const QDateTime& date);

    // Sends ReloadTimelines(kind) on the session bus; without one, writes
    // one log line (once) and sends nothing.
    static void sendReloadTimelines();

private:
    Environment m_env;
    QTimer* m_timer = nullptr;
    std::optional<ProjectsSnapshot> m_written;
    std::optional<std::chrono::steady_clock::time_point> m_lastWrite;
};

} // namespace kestro
