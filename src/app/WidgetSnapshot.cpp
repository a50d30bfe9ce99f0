/*
 * Turns the state of projects and waiting agents into a snapshot file for the desktop widget. A
 * timer drives update(), which has make() build a fresh snapshot, compares it with the last one
 * known to be in the file, and writes and signals only when it differs and the spacing allows. The
 * last written snapshot and the time of that write are the state carried between ticks. make()
 * works only from its arguments, apart from the stored spaces it loads when no theme function is
 * given.
 */
#include "app/WidgetSnapshot.h"

#include "attention/ClaudeAttention.h"
#include "platform/AtomicFile.h"
#include "platform/ColorMath.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// A monogram is worked out from the project's name, not from the icon's text. A mark leaves the
// switch and takes the final return.
ProjectsSnapshot::Glyph snapshotGlyph(const SpaceIcon& icon, const QString& name) {
    switch (icon.kind()) {
    case SpaceIcon::Kind::symbol: return ProjectsSnapshot::Glyph::symbol(icon.text());
    case SpaceIcon::Kind::emoji: return ProjectsSnapshot::Glyph::emoji(icon.text());
    case SpaceIcon::Kind::monogram: return ProjectsSnapshot::Glyph::monogram(SpaceTheme::monogram(name));
    case SpaceIcon::Kind::mark: break;
    }
    return ProjectsSnapshot::Glyph::mark();
}

} // namespace

// The functions hold references to `library` and `attention`, so both must outlive the writer
// using this environment. The members left unset here get their defaults in the constructor, or in
// make() for `space`.
WidgetSnapshot::Environment WidgetSnapshot::liveEnvironment(ProjectsLibrary& library, ClaudeAttention& attention) {
    Environment e;
    e.projects = [&library] { return library.projects(); };
    e.isRunning = [&library](const QString& folder) {
        return library.runningBundleIDs().contains(SpaceApps::bundleIdentifier(folder));
    };
    e.presence = [&library](const QString& folder) {
        return library.presence().value(Paths::standardized(folder));
    };
    e.lastUsed = [&library](const QString& folder) { return library.lastActivity(folder); };
    e.waiting = [&attention] { return attention.items(); };
    // The group container is the owner's alone, as the platform makes an
    // entitled app's container.
    e.createContainer = [] { Paths::ensureFolder(Paths::appGroupContainer(), 0700); };
    e.isFolderApp = SpaceApps::isFolderApp();
    return e;
}

WidgetSnapshot::WidgetSnapshot(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    // Calling an empty std::function throws, so the ones update() calls without testing get a
    // default here.
    if (!m_env.now)
        m_env.now = [] { return std::chrono::steady_clock::now(); };
    if (!m_env.snapshotPath)
        m_env.snapshotPath = [] { return AppGroup::snapshotPath(); };
    if (!m_env.reloadTimelines)
        m_env.reloadTimelines = &WidgetSnapshot::sendReloadTimelines;
}

void WidgetSnapshot::start() {
    // The timer's existence doubles as the started flag.
    if (m_timer || m_env.isFolderApp)
        return;
    if (m_env.createContainer)
        m_env.createContainer();
    // Starting from the file's own content keeps a relaunch with unchanged projects from rewriting
    // it and waking the widget.
    m_written = ProjectsSnapshot::load(m_env.snapshotPath());
    m_timer = new QTimer(this);
    m_timer->setInterval(m_env.tickMs);
    connect(m_timer, &QTimer::timeout, this, &WidgetSnapshot::update);
    update();
    m_timer->start();
}

void WidgetSnapshot::update() {
    ProjectsSnapshot snapshot = make(m_env.projects(), m_env.isRunning, m_env.presence, m_env.lastUsed,
                                     m_env.waiting(), m_env.space);
    if (m_written && *m_written == snapshot)
        return;
    const auto now = m_env.now();
    // A change that comes too early is postponed, not lost: m_written stays as it was, so later
    // ticks still see the difference. After a write at 0 s, a change at 3 s is held back at the 5
    // s tick and goes out with the first tick at 10 s or later.
    if (m_lastWrite && now - *m_lastWrite < kSpacing)
        return;
    const auto path = m_env.snapshotPath();
    if (!path)
        return;
    // The file holds folder paths and agents' messages: the owner's only.
    if (!AtomicFile::write(*path, snapshot.encoded(), 0600))
        return;
    // Reached only after a successful write, so a failed one is tried again on the next tick
    // without waiting out the spacing. The signal comes last, when the new file is already in
    // place.
    m_written = std::move(snapshot);
    m_lastWrite = now;
    m_env.reloadTimelines();
}

ProjectsSnapshot WidgetSnapshot::make(const QStringList& projects,
                                      const std::function<bool(const QString&)>& isRunning,
                                      const std::function<ProjectPresence(const QString&)>& presence,
                                      const std::function<QDateTime(const QString&)>& lastUsed,
                                      const QList<AttentionItem>& waiting,
                                      const std::function<SpaceTheme(const QString&)>& space) {
    QSet<QString> waitingPaths;
    for (const AttentionItem& item : waiting)
        waitingPaths.insert(item.project);

    // Order and trim on what the order needs; only the projects listed get
    // their theme, colours and glyph worked out.
    QList<ProjectsSnapshot::Project> all;
    all.reserve(projects.size());
    for (const QString& folder : projects) {
        const ProjectPresence here = presence(folder);
        ProjectsSnapshot::Project p;
        p.claudes = here.claudes;
        p.ports = here.ports;
        p.path = folder;
        p.isRunning = isRunning(folder);
        p.lastUsed = snapshotDate(lastUsed(folder));
        all.append(std::move(p));
    }
    // Both steps must be stable: the sort keeps library order among equal times, and the partition
    // then keeps the sorted order within each of its two parts. Projects with no valid last use
    // carry the year 1 value and sink to the end of their part.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.lastUsed > b.lastUsed; });
    const auto firstOthers = std::stable_partition(all.begin(), all.end(), [&](const ProjectsSnapshot::Project& p) {
        return p.isOnline() || waitingPaths.contains(p.path);
    });
    const qsizetype first = firstOthers - all.begin();
    // The limit trims only the others. With 20 projects, 3 of them online or waiting, 12 remain;
    // with 15 online or waiting, all 15 remain; with 5 projects in all, 5 remain.
    all.resize(std::min(all.size(), std::max<qsizetype>(kListed, first)));

    // The stored spaces are read once for the whole loop, and not at all when the caller supplies
    // the themes.
    const QVariantMap storedSpaces = space ? QVariantMap() : SpaceStore::stored();
    for (ProjectsSnapshot::Project& p : all) {
        const SpaceTheme theme = space ? space(p.path) : SpaceStore::load(p.path, storedSpaces);
        p.name = theme.displayName(p.path);
        const QColor accent = theme.accent();
        p.color = ColorMath::hexString(accent);
        p.darkInk = darkInk(accent);
        p.glyph = snapshotGlyph(theme.icon, p.name);
    }

    ProjectsSnapshot snapshot;
    QSet<QString> listed;
    for (const auto& p : all)
        listed.insert(p.path);
    snapshot.projects = std::move(all);
    for (const AttentionItem& item : waiting) {
        // Waiting projects are in the part the trim keeps, so an item is dropped only when its
        // project is not among `projects`.
        if (listed.contains(item.project))
            snapshot.waiting.append({item.id, item.project, item.kind, item.message, snapshotDate(item.since)});
    }
    return snapshot;
}

bool WidgetSnapshot::darkInk(const QColor& accent) {
    // Contrast against a near-black ink (relative luminance 0.0122) beats
    // contrast against white.
    double v = 0.05;
    if (accent.isValid())
        v = ColorMath::relativeLuminance(accent) + 0.05;
    // Each side is a contrast ratio, the lighter luminance plus 0.05 over the darker plus 0.05:
    // white gives 1.05, the ink 0.0622. At luminance 0.5, v is 0.55 and 1.9 < 8.8 picks dark ink.
    // The two sides meet near luminance 0.21. An invalid accent counts as black, where 21 < 0.8
    // fails and white is chosen.
    return 1.05 / v < v / 0.0622;
}

double WidgetSnapshot::snapshotDate(const QDateTime& date) {
    if (!date.isValid())
        return -62135596800.0;
    // Milliseconds survive as the fraction: 1500 ms becomes 1.5.
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

void WidgetSnapshot::sendReloadTimelines() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Static, so the message appears once per process however many snapshots are written
        // without a bus.
        static bool told = false;
        if (!told)
            qCInfo(lcShared) << "no session bus: the desktop widget is not told of new snapshots";
        told = true;
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(AppGroup::reloadPath),
                                                     QLatin1String(AppGroup::reloadInterface),
                                                     QLatin1String(AppGroup::reloadSignal));
    signal << QString::fromLatin1(AppGroup::widgetKind);
    bus.send(signal);
}

} // namespace kestro
