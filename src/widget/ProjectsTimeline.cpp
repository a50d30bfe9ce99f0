#include "widget/ProjectsTimeline.h"

#include <QDBusConnection>
#include <QTimer>

namespace kestro::Widget {

ProjectsTimeline::ProjectsTimeline(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    if (!m_env.snapshotPath)
        m_env.snapshotPath = [] { return AppGroup::snapshotPath(); };
    if (!m_env.now)
        m_env.now = [] { return QDateTime::currentDateTime(); };
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ProjectsTimeline::reload);
    if (m_env.listen)
        QDBusConnection::sessionBus().connect(QString(), QLatin1String(AppGroup::reloadPath),
                                              QLatin1String(AppGroup::reloadInterface),
                                              QLatin1String(AppGroup::reloadSignal), this,
                                              SLOT(reloadTimelines(QString)));
    reload();
}

void ProjectsTimeline::reload() {
    const QDateTime now = m_env.now();
    const auto loaded = ProjectsSnapshot::load(m_env.snapshotPath());
    m_entry = {now, loaded ? *loaded : m_env.preview ? sample(now) : ProjectsSnapshot{}};
    m_reloadDate = now.addSecs(kReloadAfterMs / 1000);
    ++m_reads;
    m_timer->start(kReloadAfterMs);
    Q_EMIT entryChanged();
}

void ProjectsTimeline::reloadTimelines(const QString& kind) {
    if (kind == QLatin1String(AppGroup::widgetKind))
        reload();
}

} // namespace kestro::Widget
