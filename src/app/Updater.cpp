/*
 * Compares the build recorded by an earlier start with the running one and, when they differ,
 * schedules a pass over the recorded space apps. The decision and the recording happen at once on
 * the calling thread, while the checks and installs run later through the environment's clock and
 * background runner. All outside effects go through that environment.
 */
#include "app/Updater.h"

#include "platform/Background.h"
#include "platform/Bundle.h"
#include "platform/Bus.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/SharedDefaults.h"
#include "spaces/SpaceApps.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace kestro {

void Updater::start() {
    static bool started = false;
    // A space app leaves before the flag is set, so it neither records a build nor schedules a
    // pass.
    if (started || SpaceApps::isFolderApp())
        return;
    started = true;
    // Nothing checks for updates, but a host that was replaced still has to
    // bring the space apps' executables up to date.
    refreshFolderAppsAfterUpdate();
}

Updater::Environment Updater::liveEnvironment() {
    Environment e;
    const QVariant build = Bundle::main().value(QStringLiteral("CFBundleVersion"));
    e.build = Defaults::isString(build) ? build.toString() : QString();
    e.suite = &Shared::defaults();
    e.record = [] { return SpaceApps::record(); };
    e.exists = [](const QString& path) { return QFileInfo::exists(path); };
    e.isRunning = [](const QString& folder) { return Bus::isRunning(SpaceApps::bundleIdentifier(folder)); };
    e.install = [](const QString& folder) {
        const auto installed = SpaceApps::install(folder, false);
        if (!installed)
            qCInfo(lcSpaces) << "rebuilding the space app of" << folder << "failed:" << installed.error();
    };
    // With the application object as context, the work runs on that object's thread and is dropped
    // if the object is destroyed first.
    e.after = [](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    };
    e.inBackground = [](std::function<void()> work) { Background::run(std::move(work)); };
    return e;
}

void Updater::refreshFolderAppsAfterUpdate(const Environment& environment) {
    Defaults& suite = *environment.suite;
    // The old value has to be read before the next statement overwrites it: with "41" stored and
    // "42" running, `last` keeps "41" and the pass goes ahead.
    const QVariant stored = suite.value(QLatin1String(kLastBuildKey));
    const std::optional<QString> last =
        Defaults::isString(stored) ? std::optional<QString>(stored.toString()) : std::nullopt;
    warnIfFailed(lcSpaces, suite.setValue(QLatin1String(kLastBuildKey), environment.build),
                 "record the build that runs");
    // A first launch has no earlier build to differ from, so it only records its own.
    if (!last || *last == environment.build)
        return;
    qCInfo(lcSpaces) << "new build" << environment.build << "after" << *last << ": rebuilding the closed space apps";
    // Both captures are copies, since the caller's environment may be gone when the delay ends.
    // The record is read now, not in the background.
    environment.after(kRebuildDelay, [environment, apps = environment.record()] {
        // Checking for a running app asks the bus and installing runs tools:
        // neither may hold up the window.
        environment.inBackground([environment, apps] {
            for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
                const QString& folder = it.key();
                if (!environment.exists(it.value()) || !environment.exists(folder))
                    continue;
                // Asked just before each install, because an app may have been started during the
                // delay or while earlier ones were rebuilt.
                if (environment.isRunning(folder))
                    continue;
                environment.install(folder);
            }
        });
    });
}

} // namespace kestro
