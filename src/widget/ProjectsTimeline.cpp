/*
 * Keeps one current entry made from the snapshot file. The timer, the reload signal and the
 * constructor all go through reload(), which loads at once or on a worker, and both ways end in
 * apply(), which stores the entry and emits entryChanged(). The members are touched only on the
 * object's own thread.
 */
#include "widget/ProjectsTimeline.h"

#include <QDBusConnection>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <utility>

namespace kestro::Widget {

ProjectsTimeline::ProjectsTimeline(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    if (!m_env.snapshotPath)
        m_env.snapshotPath = [] { return AppGroup::snapshotPath(); };
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTime(); };
    if (!m_env.load)
        m_env.load = [](const std::optional<QString>& path) { return ProjectsSnapshot::load(path); };
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ProjectsTimeline::reload);
    if (m_env.listen)
        QDBusConnection::sessionBus().connect(QString(), QLatin1String(AppGroup::reloadPath),
                                              QLatin1String(AppGroup::reloadInterface),
                                              QLatin1String(AppGroup::reloadSignal), this,
                                              SLOT(reloadTimelines(QString)));
    // Until the first read ends in the background: what a missing file shows.
    if (m_env.inBackground) {
        const QDateTime now = m_env.now();
        m_entry = {now, m_env.preview ? sample(now) : ProjectsSnapshot{}};
    }
    reload();
}

void ProjectsTimeline::reload() {
    const QDateTime now = m_env.now();
    // Starting the running timer again resets it, so a signal 600 s after a read puts the next
    // timed one at 1500 s, not 900 s.
    m_timer->start(kReloadAfterMs);
    if (!m_env.inBackground) {
        apply(now, m_env.load(m_env.snapshotPath()));
        return;
    }
    // However many requests come during a read, they set one flag and lead to one further read.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    // The worker gets copies of the loader and path, so it never uses this object; the
    // continuation runs on this object's thread.
    QtConcurrent::run([load = m_env.load, path = m_env.snapshotPath()] { return load(path); })
        .then(this, [this, now](const std::optional<ProjectsSnapshot>& loaded) {
            m_reading = false;
            apply(now, loaded);
            if (std::exchange(m_readAgain, false))
                reload();
        });
}

void ProjectsTimeline::apply(const QDateTime& now, const std::optional<ProjectsSnapshot>& loaded) {
    m_entry = {now, loaded ? *loaded : m_env.preview ? sample(now) : ProjectsSnapshot{}};
    // Counted from the request, as the timer is: a read asked for at 12:00:00 and done at 12:00:05
    // gives 12:15:00.
    m_reloadDate = now.addSecs(kReloadAfterMs / 1000);
    ++m_reads;
    Q_EMIT entryChanged();
}

void ProjectsTimeline::reloadTimelines(const QString& kind) {
    if (kind == QLatin1String(AppGroup::widgetKind))
        reload();
}

} // namespace kestro::Widget
