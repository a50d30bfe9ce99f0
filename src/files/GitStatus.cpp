#include "files/GitStatus.h"

#include "files/GitReader.h"
#include "platform/Background.h"
#include "platform/FirstFrameGate.h"
#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace kestro {

GitStatus::GitStatus(QObject* parent, std::chrono::milliseconds interval) : QObject(parent) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &GitStatus::refresh);
}

GitStatus::~GitStatus() = default;

void GitStatus::watch(const QString& folder) {
    m_root = folder.isEmpty() ? QString() : Paths::standardized(folder);
    if (m_snapshot) {
        m_snapshot.reset();
        Q_EMIT snapshotChanged();
    }
    m_timer.stop();
    if (m_root.isEmpty())
        return;
    refresh();
    m_timer.start();
}

void GitStatus::refresh() {
    if (m_root.isEmpty() || m_isRefreshing)
        return;
    m_isRefreshing = true;
    // Reading starts git processes, and the window's first frame shows no
    // marks of theirs yet: the first read waits for it.
    FirstFrameGate::whenOpen(this, [this] {
        const QString folder = m_root;
        if (folder.isEmpty()) {
            // The watch ended while the read waited.
            m_isRefreshing = false;
            return;
        }
        Background::run(
            this, [folder] { return GitReader::read(folder); },
            [this, folder](std::optional<Snapshot> result) { apply(folder, std::move(result)); });
    });
}

void GitStatus::apply(const QString& folder, std::optional<Snapshot> result) {
    m_isRefreshing = false;
    if (folder != m_root) {
        // The watch moved on while this read ran: read the new folder now.
        refresh();
        return;
    }
    if (result == m_snapshot)
        return;
    m_snapshot = std::move(result);
    Q_EMIT snapshotChanged();
}

std::optional<GitStatus::Change> GitStatus::change(const QString& path) const {
    if (!m_snapshot)
        return std::nullopt;
    const auto it = m_snapshot->changes.constFind(PathText::standardized(path));
    if (it == m_snapshot->changes.constEnd())
        return std::nullopt;
    return *it;
}

bool GitStatus::hasChanges(const QString& folder) const {
    return m_snapshot && m_snapshot->dirtyFolders.contains(PathText::standardized(folder));
}

} // namespace kestro
