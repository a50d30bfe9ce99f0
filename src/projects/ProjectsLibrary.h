#pragma once

#include "projects/PresenceScanner.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kestro {

// The host's picture of the user's projects: every folder directly inside
// the projects root, with its last activity, whether its space app runs and
// what runs inside it. Made once in the host; a space app uses only the
// static operations. Every property notifies only when its value changes.
// Listing the root and reading dates happens off the main thread (a root on
// a hung network mount must not freeze the window), and so does the
// presence scan.
class ProjectsLibrary : public QObject {
    Q_OBJECT
public:
    enum class RootStatus {
        Ready,      // the root exists and is a folder
        NeedsSetup, // no root chosen, and the default root is not a folder
        Missing,    // a root was chosen, and it is gone or not a folder
    };
    Q_ENUM(RootStatus)

    // What the library asks of the system; tests replace parts of it.
    struct Environment {
        // Blocks; runs off the main thread.
        std::function<QMap<QString, ProjectPresence>(const QStringList&)> scan;
        // The names on the session bus now (the default asks the bus).
        std::function<QStringList()> busNames;
        // A folder picked by the user, or nothing when cancelled.
        std::function<std::optional<QString>(const QString& startIn)> chooseFolder;
        // A modal alert with one "OK" button.
        std::function<void(const QString& message, const QString& details)> alert;
        std::function<QDateTime()> now;
        int presenceIntervalMs = 4000;
        // A scan that has not returned by then is abandoned: its late
        // result is dropped and the next tick scans again.
        int scanTimeoutMs = 10000;
        // Whether bus name owner changes are followed.
        bool watchBus = true;
    };

    ProjectsLibrary();
    explicit ProjectsLibrary(Environment environment, QObject* parent = nullptr);
    ~ProjectsLibrary() override;

    // The user's home folder followed by "Documents/Claude Projects".
    static QString defaultRoot();
    // The shared setting "projectsRoot" when it holds a non-empty path,
    // else the default root.
    static QString currentRoot();
    // Records `when` as the folder's last use, in the shared dictionary
    // "projectLastUsed" keyed by the folder's standardized path. A
    // read-modify-write under the suite's lock: two instances recording at
    // once both keep their entry.
    static void markUsed(const QString& folder, const QDateTime& when);

    // The newest of `used`, the folder's own modification date and those of
    // its immediate entries (hidden ones too), and at most `now`.
    static QDateTime lastChange(const QString& folder, const std::optional<QDateTime>& used, const QDateTime& now);

    QString root() const { return m_root; }
    // Standardized folder paths, in name order.
    const QStringList& projects() const { return m_projects; }
    const QSet<QString>& runningBundleIDs() const { return m_running; }
    const QHash<QString, QDateTime>& activity() const { return m_activity; }
    const QMap<QString, ProjectPresence>& presence() const { return m_presence; }
    RootStatus status() const { return m_status; }
    bool isScanning() const { return m_scanning; }
    bool isReloading() const { return m_reloading; }

    // Recomputes status, projects and activity off the main thread and
    // publishes them here; asked while one runs, it runs once more after.
    void reload();
    // Starts one presence scan unless one is outstanding.
    void refreshPresence();
    // Recomputes the running space apps from the bus.
    void refreshRunning();
    // The folder's activity, or the distant past.
    QDateTime lastActivity(const QString& folder) const;
    // Its space app runs, or an agent or a port was found in it.
    bool isOnline(const QString& folder) const;
    // Lets the user pick another root; on confirmation stores and reloads.
    void chooseRoot();
    // Creates the default root; on success makes it the root and reloads,
    // on failure shows an alert and changes nothing.
    void createDefaultRoot();

Q_SIGNALS:
    void rootChanged();
    void projectsChanged();
    void runningBundleIDsChanged();
    void activityChanged();
    void presenceChanged();
    void statusChanged();
    // After each published reload, changed or not.
    void reloaded();

private Q_SLOTS:
    void busOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Listing;
    void startReload();
    void publish(Listing listing);
    void setRunning(QSet<QString> running);
    void setRoot(const QString& root);

    Environment m_env;
    QString m_root;
    QStringList m_projects;
    QSet<QString> m_running;
    QHash<QString, QDateTime> m_activity;
    QMap<QString, ProjectPresence> m_presence;
    RootStatus m_status = RootStatus::Ready;
    bool m_scanning = false;
    quint64 m_scanGeneration = 0;
    // Scans still running on the shared pool, abandoned ones included.
    std::shared_ptr<std::atomic<int>> m_scansRunning = std::make_shared<std::atomic<int>>(0);
    bool m_reloading = false;
    bool m_reloadAgain = false;
    QTimer* m_presenceTimer = nullptr;
};

} // namespace kestro
