/*
 * Gathers the state of the user's projects from three sources: the shared settings with the disk,
 * the session bus, and a periodic presence scan. A reload copies the settings and the root on the
 * calling thread, lets a worker list folders and date them, and hands the result to publish, which
 * signals what differs. Presence scans follow their own path, with a timeout and a generation
 * number that tells a current result from an abandoned one. Folder paths are standardized before
 * they serve as keys, which lets dates, presence and running apps be matched to one folder.
 */
#include "projects/ProjectsLibrary.h"

#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "projects/ProjectSort.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// Presence scans that have not returned, abandoned ones included, at most.
constexpr int kMostScansRunning = 2;

// The scans' own threads: one that hangs never holds a thread of the shared
// pool, which reloads and launches wait for.
QThreadPool& scanThreads() {
    // The pool is deliberately never deleted: a QThreadPool's destructor waits for its threads, so
    // a hung scan would otherwise block the process from exiting.
    static QThreadPool* const threads = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(kMostScansRunning);
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    return *threads;
}


const QString kRootKey = QStringLiteral("projectsRoot");
const QString kLastUsedKey = QStringLiteral("projectLastUsed");

// A space app's bundle identifier is this and its digest; on the session bus
// it owns this, "s" and the digest (Bus::nameFor).
const QString kSpacePrefix = QStringLiteral(KESTRO_BUNDLE_ID ".space.");
// Built from kSpacePrefix during static initialization, which runs in order of definition within a
// source file, so it must stay below it.
const QString kSpaceBusPrefix = kSpacePrefix + u's';

// Accepts a stored QDateTime or a finite number of seconds since the epoch, the form markUsed
// writes: 1700000000.5 becomes 1700000000500 ms.
std::optional<QDateTime> dateOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // A string such as "12" would convert to a double, so strings are refused by type.
    if (!ok || !std::isfinite(seconds) || value.metaType().id() == QMetaType::QString)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0));
}

// "projectLastUsed" as folder path to date; anything else reads as empty.
QHash<QString, QDateTime> readLastUsed() {
    QHash<QString, QDateTime> dates;
    const QVariant stored = Shared::defaults().value(kLastUsedKey);
    if (!Defaults::isDictionary(stored))
        return dates;
    const QVariantMap all = stored.toMap();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (const auto date = dateOf(it.value()))
            dates.insert(it.key(), *date);
    return dates;
}

// An empty setting counts as unset. startReload relies on the difference between no value and a
// value to tell NeedsSetup from Missing.
std::optional<QString> storedRoot() {
    const QString stored = Shared::defaults().string(kRootKey);
    if (stored.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(stored);
}

// Follows symbolic links, so a root that is a link to a folder is accepted, while listProjects
// skips links inside the root.
bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

// A folder the system shows as one item; our bundles are such folders.
bool isPackage(const QString& name) { return name.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive); }

QStringList listProjects(const QString& root) {
    // Reads the disk and may block, so it belongs on the worker. A root that does not exist gives
    // no entries and thus an empty list.
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    QStringList folders;
    QStringList names;
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || entry.isHidden() || isPackage(entry.fileName()))
            continue;
        folders.append(PathText::standardized(entry.absoluteFilePath()));
    }
    return ProjectSorting::sorted(folders, {ProjectSort::Name, true}, {});
}

} // namespace

// The result of one reload, filled on the worker and moved to publish, so that the worker never
// writes the library's members.
struct ProjectsLibrary::Listing {
    RootStatus status = RootStatus::Ready;
    QStringList projects;
    QHash<QString, QDateTime> activity;
};

QString ProjectsLibrary::defaultRoot() { return Paths::home() + QStringLiteral("/Documents/Claude Projects"); }

QString ProjectsLibrary::currentRoot() { return storedRoot().value_or(defaultRoot()); }

void ProjectsLibrary::markUsed(const QString& folder, const QDateTime& when) {
    const QString key = PathText::standardized(folder);
    const Status stored = Shared::defaults().update(kLastUsedKey, [&](const QVariant& current) {
        // Runs inside the update so that entries of other projects are carried over from the
        // current value; a value that is not a dictionary is replaced by a new one.
        QVariantMap all = Defaults::isDictionary(current) ? current.toMap() : QVariantMap();
        all.insert(key, double(when.toMSecsSinceEpoch()) / 1000.0);
        return QVariant(all);
    });
    warnIfFailed(lcProjects, stored, "store when the project was last used");
}

QDateTime ProjectsLibrary::lastChange(const QString& folder, const std::optional<QDateTime>& used,
                                      const QDateTime& now) {
    // Starting from the distant past means a folder with no recorded use and no readable dates
    // still gets a valid date that sorts as oldest.
    QDateTime latest = used.value_or(ProjectSorting::distantPast());
    const auto consider = [&](const QFileInfo& info) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid() && modified > latest)
            latest = modified;
    };
    consider(QFileInfo(folder));
    // Editing a file in place changes the file's date but not the folder's, so the entries are
    // looked at too. Changes deeper down count only if they touch an immediate entry's own date.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        consider(entry);
    // A file dated tomorrow would otherwise keep its project on top until then; it counts as
    // changed now.
    return std::min(latest, now);
}

ProjectsLibrary::ProjectsLibrary() : ProjectsLibrary(Environment{}) {}

ProjectsLibrary::ProjectsLibrary(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    // The gaps in the environment are filled before anything below uses them; chooseFolder and
    // alert may stay empty and are checked where they are called.
    if (!m_env.scan)
        m_env.scan = [](const QStringList& folders) { return PresenceScanner::scan(folders); };
    if (!m_env.busNames)
        m_env.busNames = [] {
            // There is no interface without a bus connection; the list is then empty and no space
            // app counts as running.
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus ? bus->registeredServiceNames().value() : QStringList();
        };
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTime(); };
    // Set directly, not through setRoot: nothing can be connected to rootChanged during
    // construction.
    m_root = currentRoot();
    reload();
    refreshRunning();
    refreshPresence();
    m_presenceTimer = new QTimer(this);
    m_presenceTimer->setInterval(m_env.presenceIntervalMs);
    connect(m_presenceTimer, &QTimer::timeout, this, &ProjectsLibrary::refreshPresence);
    m_presenceTimer->start();
    // A space app starting or quitting takes or gives up its bus name; the
    // launches of other applications are not seen here.
    if (m_env.watchBus)
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(busOwnerChanged(QString, QString, QString)));
}

ProjectsLibrary::~ProjectsLibrary() = default;

// The bus reports owner changes for all names, so others are dropped first. The owners are ignored
// because refreshRunning asks for the whole list again; the reload also picks up newly stored
// last-used dates.
void ProjectsLibrary::busOwnerChanged(const QString& name, const QString&, const QString&) {
    if (!name.startsWith(kSpaceBusPrefix))
        return;
    refreshRunning();
    reload();
}

void ProjectsLibrary::refreshRunning() {
    QSet<QString> running;
    // A name ending in ".space.sab12" becomes the bundle identifier ending in ".space.ab12". The
    // size check drops a bare prefix, which has no digest.
    for (const QString& name : m_env.busNames())
        if (name.startsWith(kSpaceBusPrefix) && name.size() > kSpaceBusPrefix.size())
            running.insert(kSpacePrefix + name.mid(kSpaceBusPrefix.size()));
    setRunning(std::move(running));
}

void ProjectsLibrary::setRunning(QSet<QString> running) {
    if (running == m_running)
        return;
    m_running = std::move(running);
    Q_EMIT runningBundleIDsChanged();
}

// Changes the member and signals, no more: callers store the setting and reload themselves.
void ProjectsLibrary::setRoot(const QString& root) {
    if (root == m_root)
        return;
    m_root = root;
    Q_EMIT rootChanged();
}

// Requests made during a run collapse into one: three calls lead to a single further run. That run
// is needed because the current one works on settings and a root copied at its start.
void ProjectsLibrary::reload() {
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    startReload();
}

void ProjectsLibrary::startReload() {
    m_reloading = true;
    m_reloadAgain = false;
    // The settings are read here; only the disk is read on the worker.
    const std::optional<QString> chosen = storedRoot();
    const QString statusPath = chosen.value_or(defaultRoot());
    const bool rootWasChosen = chosen.has_value();
    const QString root = m_root;
    const QHash<QString, QDateTime> lastUsed = readLastUsed();
    // Taken once, so that all folders of this run are capped at the same moment.
    const QDateTime now = m_env.now();
    // The worker gets copies of the values above and calls static or free functions, so it shares
    // no member with the main thread.
    Background::run(
        this,
        [=] {
            Listing listing;
            if (isFolder(statusPath))
                listing.status = RootStatus::Ready;
            else
                listing.status = rootWasChosen ? RootStatus::Missing : RootStatus::NeedsSetup;
            listing.projects = listProjects(root);
            for (const QString& folder : listing.projects) {
                // Found by plain lookup because markUsed and listProjects both use standardized
                // paths.
                const auto used = lastUsed.constFind(folder);
                listing.activity.insert(folder, lastChange(folder,
                                                           used == lastUsed.cend() ? std::nullopt
                                                                                   : std::optional(*used),
                                                           now));
            }
            return listing;
        },
        [this](Listing listing) { publish(std::move(listing)); });
}

void ProjectsLibrary::publish(Listing listing) {
    if (listing.status != m_status) {
        m_status = listing.status;
        Q_EMIT statusChanged();
    }
    // During projectsChanged the activity is still that of the previous run; a slot that needs
    // matching dates should wait for activityChanged or reloaded.
    if (listing.projects != m_projects) {
        m_projects = std::move(listing.projects);
        Q_EMIT projectsChanged();
    }
    if (listing.activity != m_activity) {
        m_activity = std::move(listing.activity);
        Q_EMIT activityChanged();
    }
    // Cleared after the signals, so a slot that calls reload() merely queues another run, which
    // starts below. Then reloaded() is held back until a run ends with nothing queued.
    m_reloading = false;
    if (m_reloadAgain)
        startReload();
    else
        Q_EMIT reloaded();
}

// With the default times, a scan that hangs from the start is abandoned at 10 s, and the tick at
// 12 s starts a second one on the other thread. If that hangs too, ticks return here until either
// scan comes back.
void ProjectsLibrary::refreshPresence() {
    // An abandoned scan still holds its thread. Where every scan hangs (a
    // network mount gone away), scans stop while this many run, on threads
    // of their own, and start again once one returns.
    if (m_scanning || m_scansRunning->load() >= kMostScansRunning)
        return;
    m_scanning = true;
    const quint64 generation = ++m_scanGeneration;
    QTimer::singleShot(m_env.scanTimeoutMs, this, [this, generation] {
        // The timeout is not cancelled when a scan returns in time. By then m_scanning is false or
        // a newer scan has raised the generation, so it does nothing.
        if (m_scanning && m_scanGeneration == generation) {
            qCWarning(lcProjects) << "presence scan did not return; abandoned";
            // Makes the late result fail its generation check when it arrives.
            ++m_scanGeneration;
            m_scanning = false;
        }
    });
    const QStringList folders = m_projects;
    // Raised before the start, so that the next check counts a scan still waiting for its thread.
    ++*m_scansRunning;
    Background::start(
        scanThreads(), this,
        Background::Job::of(
            [scan = m_env.scan, folders, running = m_scansRunning] {
                // The job owns copies of the scan function and the folders and shares the counter,
                // so a scan that outlives the library still has valid data to use.
                QMap<QString, ProjectPresence> found = scan(folders);
                --*running;
                return found;
            },
        [this, generation](const QMap<QString, ProjectPresence>& found) {
            if (generation != m_scanGeneration)
                return; // abandoned
            // Keys are standardized again here because isOnline looks folders up in that form.
            QMap<QString, ProjectPresence> presence;
            for (auto it = found.begin(); it != found.end(); ++it)
                presence.insert(PathText::standardized(it.key()), it.value());
            // Cleared before the signal, so slots of presenceChanged see the scan as finished.
            m_scanning = false;
            if (presence != m_presence) {
                m_presence = std::move(presence);
                Q_EMIT presenceChanged();
            }
        }));
}

QDateTime ProjectsLibrary::lastActivity(const QString& folder) const {
    return m_activity.value(PathText::standardized(folder), ProjectSorting::distantPast());
}

// A running space app is enough by itself, so a project shows as online before any scan has
// covered it.
bool ProjectsLibrary::isOnline(const QString& folder) const {
    const QString key = PathText::standardized(folder);
    if (m_running.contains(SpaceApps::bundleIdentifier(key)))
        return true;
    const auto found = m_presence.constFind(key);
    return found != m_presence.cend() && (found->claudes > 0 || !found->ports.isEmpty());
}

void ProjectsLibrary::chooseRoot() {
    if (!m_env.chooseFolder)
        return;
    const std::optional<QString> chosen = m_env.chooseFolder(m_root);
    if (!chosen || chosen->isEmpty())
        return;
    const QString root = PathText::standardized(*chosen);
    // Both the member and the setting must be in place before reload, which copies them. If
    // storing fails, that is logged and this process still lists the new root.
    setRoot(root);
    warnIfFailed(lcProjects, Shared::defaults().setValue(kRootKey, root), "store the projects folder");
    reload();
}

void ProjectsLibrary::createDefaultRoot() {
    const QString root = defaultRoot();
    // mkpath also succeeds when the folder already exists, so calling this again does no harm.
    if (!QDir().mkpath(root) || !isFolder(root)) {
        const QString details = QFileInfo::exists(root)
                                    ? QStringLiteral("“%1” exists and is not a folder.").arg(root)
                                    : QStringLiteral("“%1” could not be created.").arg(root);
        if (m_env.alert)
            m_env.alert(QStringLiteral("Couldn’t create the folder"), details);
        else
            qCWarning(lcProjects) << "could not create the projects folder" << root;
        return;
    }
    // The setting is removed, not set to the default path: if the folder later disappears, the
    // status is then NeedsSetup and not Missing.
    warnIfFailed(lcProjects, Shared::defaults().remove(kRootKey), "forget the chosen projects folder");
    setRoot(root);
    reload();
}

} // namespace kestro
