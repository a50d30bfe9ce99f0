#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace kestro {

class Defaults;

// Self-update of the host. This platform has no self-update framework (the
// host is replaced by a rebuild or the package manager), so no update check
// is ever offered. What remains is the step after an update: each space app
// bundle carries a copy of the host's executable, and once the host runs a
// new build the closed space apps are rebuilt so that they start the new
// one. Main thread only.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
public:
    // The shared key of the build that last started the updater.
    static constexpr auto kLastBuildKey = "updater.lastLaunchedBuild";
    static constexpr std::chrono::milliseconds kRebuildDelay{3000};

    static Updater& shared();
    // Whether an update framework can be used: never on this platform.
    static bool isAvailable() { return false; }

    // Whether an update check can start now; false while no framework runs.
    bool canCheck() const { return false; }
    void checkForUpdates() {}

    // Once per process, in the host only: the space app rebuild after an
    // update.
    void start();

    // What the rebuild pass works with; the live one by default, tests
    // replace its parts.
    struct Environment {
        // This run's build: the Info.plist's "CFBundleVersion", empty when
        // that is not a string.
        QString build;
        Defaults* suite = nullptr;
        // Folder to bundle path of the recorded space apps.
        std::function<QMap<QString, QString>()> record;
        bool (*exists)(const QString& path) = nullptr;
        // Whether the folder's space app runs.
        std::function<bool(const QString& folder)> isRunning;
        // Brings the folder's closed space app up to date.
        std::function<void(const QString& folder)> install;
        // Runs work on the main thread after a delay (the clock).
        std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
        // Runs the installs away from the main thread.
        std::function<void(std::function<void()>)> inBackground;
    };
    static Environment liveEnvironment();

    // Records this run's build; when another build ran before, rebuilds
    // every recorded space app that still has its bundle and its folder and
    // does not run, 3 seconds later. A failed install is dropped and the
    // pass goes on.
    static void refreshFolderAppsAfterUpdate(const Environment& environment);
    static void refreshFolderAppsAfterUpdate() { refreshFolderAppsAfterUpdate(liveEnvironment()); }

Q_SIGNALS:
    void canCheckChanged();

private:
    Updater() = default;
    bool m_started = false;
};

} // namespace kestro
