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
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScreen>

namespace kestro {

namespace {

// A folder asked of an instance is kept for as long as the same connection
// owns its name: a project app's folder never changes while it runs.
struct KnownOwner {
    qint64 pid = 0;
    std::optional<QString> folder;
};

QHash<QString, KnownOwner>& knownOwners() {
    static QHash<QString, KnownOwner> owners;
    return owners;
}

QString spaceBusPrefix() {
    return Bus::nameFor(QStringLiteral(KESTRO_BUNDLE_ID ".space.x")).chopped(1);
}

constexpr int kFolderTimeoutMs = 1000;

// The project apps on the session bus: the owners of the space apps'
// names, in the order the bus lists them.
QList<ProjectSwitcher::App> runningProjectApps() {
    QList<ProjectSwitcher::App> apps;
    if (!Bus::isAvailable())
        return apps;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString prefix = spaceBusPrefix();
    const QStringList names = bus->registeredServiceNames().value();
    QHash<QString, KnownOwner> seen;
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString owner = bus->serviceOwner(name).value();
        if (owner.isEmpty())
            continue;
        KnownOwner known = knownOwners().value(owner);
        if (!knownOwners().contains(owner)) {
            known.pid = bus->servicePid(name).value();
            QDBusMessage m = QDBusMessage::createMethodCall(name, QLatin1String(Bus::kObjectPath),
                                                            QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("Get"));
            m << QLatin1String(Bus::kInterface) << QStringLiteral("Folder");
            const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, kFolderTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const QVariant folder = reply.arguments().first().value<QDBusVariant>().variant();
                if (folder.typeId() == QMetaType::QString && !folder.toString().isEmpty())
                    known.folder = Paths::standardized(folder.toString());
            } else {
                continue; // asked again at the next press
            }
        }
        seen.insert(owner, known);
        apps.append({name, known.folder, known.pid});
    }
    knownOwners() = seen;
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
    // A project app quits: its name loses its owner.
    if (Bus::isAvailable()) {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QObject::connect(bus, &QDBusConnectionInterface::serviceOwnerChanged, &switcher,
                         [&switcher](const QString& name, const QString&, const QString& newOwner) {
                             if (newOwner.isEmpty() && name.startsWith(spaceBusPrefix()))
                                 switcher.appTerminated();
                         });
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
