#include "projects/ProjectSwitcher.h"

#include "attention/ClaudeAttention.h"
#include "platform/Bus.h"
#include "platform/Paths.h"
#include "platform/SharedDefaults.h"
#include "platform/X11Desktop.h"
#include "projects/PresenceScanner.h"
#include "spaces/SpaceApps.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace kestro {

namespace {

// The folders of the project apps, asked of each connection that owns a
// space app's name and kept for as long as it owns it: a project app's folder
// never changes while it runs. The question never waits on the UI thread: an
// app that is slow or stopped is left out until it answers, with at most one
// question to it in flight, and asked again once that one has timed out.
struct KnownOwner {
    qint64 pid = 0;
    std::optional<QString> folder;
};

struct Owners {
    QHash<QString, KnownOwner> known;
    QSet<QString> asking;
    // Told of each answer, as it comes.
    std::function<void(const ProjectSwitcher::App&)> answered;
};

Owners& owners() {
    static Owners owners;
    return owners;
}

QString spaceBusPrefix() {
    return Bus::nameFor(QStringLiteral(KESTRO_BUNDLE_ID ".space.x")).chopped(1);
}

// Long enough for a busy app to answer; a stopped one gets a new question
// no more often than this.
constexpr int kFolderTimeoutMs = 5000;

// Asks the app on the connection `owner`, which owns the space app's `name`,
// for its folder, unless it has answered or is being asked.
void askFolder(const QString& name, const QString& owner) {
    Owners& o = owners();
    if (o.known.contains(owner) || o.asking.contains(owner))
        return;
    const qint64 pid = QDBusConnection::sessionBus().interface()->servicePid(owner).value();
    QDBusMessage m = QDBusMessage::createMethodCall(owner, QLatin1String(Bus::kObjectPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QLatin1String(Bus::kInterface) << QStringLiteral("Folder");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, kFolderTimeoutMs));
    o.asking.insert(owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [name, owner, pid](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         Owners& o = owners();
                         o.asking.remove(owner);
                         const QDBusMessage reply = call->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                             return; // asked again at the next listing
                         KnownOwner known{pid, std::nullopt};
                         const QVariant folder = reply.arguments().first().value<QDBusVariant>().variant();
                         if (folder.typeId() == QMetaType::QString && !folder.toString().isEmpty())
                             known.folder = Paths::standardized(folder.toString());
                         o.known.insert(owner, known);
                         if (o.answered)
                             o.answered({name, known.folder, pid});
                     });
}

// The project apps on the session bus that have said their folder: the
// owners of the space apps' names, in the order the bus lists them. The
// others are asked and come in a later listing.
QList<ProjectSwitcher::App> runningProjectApps() {
    QList<ProjectSwitcher::App> apps;
    if (!Bus::isAvailable())
        return apps;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString prefix = spaceBusPrefix();
    const QStringList names = bus->registeredServiceNames().value();
    Owners& o = owners();
    QHash<QString, KnownOwner> seen;
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString owner = bus->serviceOwner(name).value();
        if (owner.isEmpty())
            continue;
        const auto known = o.known.constFind(owner);
        if (known == o.known.cend()) {
            askFolder(name, owner);
            continue;
        }
        seen.insert(owner, *known);
        apps.append({name, known->folder, known->pid});
    }
    o.known = seen;
    return apps;
}

std::optional<ProjectSwitcher::App> frontmostProjectApp() {
    X11Desktop* desktop = X11Desktop::instance();
    const std::optional<qint64> pid = desktop ? desktop->activeWindowPid() : std::nullopt;
    if (!pid || *pid == QCoreApplication::applicationPid())
        return std::nullopt;
    for (const ProjectSwitcher::App& app : runningProjectApps())
        if (app.pid == *pid)
            return app;
    return std::nullopt;
}

ProjectSwitcher::Pointer livePointer() {
    ProjectSwitcher::Pointer pointer;
    if (X11Desktop* desktop = X11Desktop::instance())
        if (const auto state = desktop->queryPointer()) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const double ratio = screen ? screen->devicePixelRatio() : 1.0;
            pointer.position = QPointF(state->position) / ratio;
            pointer.leftDown = state->leftDown();
            pointer.modifierDown = state->mask & HotKeys::Super;
            return pointer;
        }
    pointer.position = QCursor::pos();
    pointer.leftDown = QGuiApplication::mouseButtons() & Qt::LeftButton;
    pointer.modifierDown = QGuiApplication::queryKeyboardModifiers() & Qt::MetaModifier;
    return pointer;
}

void observeDesktop(ProjectSwitcher& switcher) {
    if (X11Desktop* desktop = X11Desktop::instance()) {
        QObject::connect(desktop, &X11Desktop::activeWindowChanged, &switcher, [&switcher] {
            if (const auto app = frontmostProjectApp())
                switcher.noteActivation(*app);
        });
        QObject::connect(desktop, &X11Desktop::clientLeft, &switcher, &ProjectSwitcher::appTerminated);
    }
    // An app whose folder comes late may be the one already in front, and
    // joins a session under way.
    owners().answered = [switcher = QPointer<ProjectSwitcher>(&switcher)](const ProjectSwitcher::App& app) {
        if (!switcher)
            return;
        X11Desktop* desktop = X11Desktop::instance();
        if (desktop && desktop->activeWindowPid() == app.pid)
            switcher->noteActivation(app);
        switcher->appAnswered();
    };
    // A project app starts: its folder is asked at once, so that the next
    // press finds it. A project app quits: its name loses its owner. The
    // watcher's pattern takes every name under the space apps' namespace.
    if (Bus::isAvailable()) {
        auto* names = new QDBusServiceWatcher(QStringLiteral(KESTRO_BUNDLE_ID ".space*"),
                                              QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange,
                                              &switcher);
        QObject::connect(names, &QDBusServiceWatcher::serviceOwnerChanged, &switcher,
                         [&switcher](const QString& name, const QString&, const QString& newOwner) {
                             if (!name.startsWith(spaceBusPrefix()))
                                 return;
                             if (newOwner.isEmpty())
                                 switcher.appTerminated();
                             else
                                 askFolder(name, newOwner);
                         });
        // The apps that were running before the host: asked now, not at
        // the first press, which would otherwise find none of them.
        runningProjectApps();
    }
    // The enabling setting: the suite's file is replaced on every write.
    auto* watcher = new QFileSystemWatcher(&switcher);
    const QString file = Shared::defaults().filePath();
    watcher->addPath(QFileInfo(file).absolutePath());
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, &switcher, [&switcher] {
        QMetaObject::invokeMethod(&switcher, &ProjectSwitcher::applyEnabled, Qt::QueuedConnection);
    });
}

} // namespace

ProjectSwitcher::Environment ProjectSwitcher::Environment::live() {
    Environment e;
    e.isFolderApp = SpaceApps::isFolderApp();
    e.platformName = QGuiApplication::platformName();
    e.registerKey = HotKeys::registerKey;
    e.unregisterKey = HotKeys::unregister;
    e.runningApps = runningProjectApps;
    e.frontmost = frontmostProjectApp;
    e.isRunning = [](const App& app) {
        if (!Bus::isAvailable())
            return false;
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(app.handle).value();
    };
    e.activate = [](const App& app) {
        QDBusMessage m = QDBusMessage::createMethodCall(app.handle, QLatin1String(Bus::kObjectPath),
                                                        QLatin1String(Bus::kInterface), QStringLiteral("Activate"));
        QDBusConnection::sessionBus().send(m);
    };
    e.openHome = SpaceApps::openHome;
    e.pointer = livePointer;
    e.screens = [] {
        QList<Screen> screens;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            screens.append({primary->geometry(), primary->availableGeometry()});
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                screens.append({screen->geometry(), screen->availableGeometry()});
        return screens;
    };
    e.waitingPaths = [] {
        QSet<QString> paths;
        for (const ClaudeAttention::Item& item : ClaudeAttention::shared().items())
            paths.insert(item.project);
        return paths;
    };
    e.scanClaudes = [](const QStringList& folders) {
        QMap<QString, qint64> counts;
        const QMap<QString, ProjectPresence> presence = PresenceScanner::scan(folders);
        for (auto it = presence.cbegin(); it != presence.cend(); ++it)
            counts.insert(it.key(), it->claudes);
        return counts;
    };
    e.observe = observeDesktop;
    e.shared = &Shared::defaults();
    return e;
}

} // namespace kestro
