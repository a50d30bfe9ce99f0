#pragma once

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>

namespace kestro {

class Defaults;

// Self-update of the host: not on this platform. The application is updated
// the way it was installed (a rebuild or the package manager), so it never
// checks for updates and its menus offer no check. What remains is the step
// after an update: each space app bundle carries a copy of the host's
// executable, and once the host runs a new build the closed space apps are
// rebuilt so that they start the new one. Main thread only.
class Updater {
public:
    // The shared key of the build that last started the updater.
    static constexpr auto kLastBuildKey = "updater.lastLaunchedBuild";
    static constexpr std::chrono::milliseconds kRebuildDelay{3000};

    // Once per process, in the host only: the space app rebuild after an
    // update.
    static void start();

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
};

} // namespace kestro
