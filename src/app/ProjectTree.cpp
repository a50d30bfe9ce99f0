#include "app/ProjectTree.h"

#include "files/DiskWatcher.h"
#include "files/GitStatus.h"
#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace kestro {

namespace {
// Changes on disk come in bursts (a build, a checkout, an atomic save): the
// tree is listed once the burst has paused this long.
constexpr int kRelistPauseMs = 300;
} // namespace

ProjectTree::ProjectTree(QObject* parent)
    : QObject(parent), m_relistSoon(new QTimer(this)), m_git(new GitStatus(this)) {
    m_relistSoon->setSingleShot(true);
    m_relistSoon->setInterval(kRelistPauseMs);
    connect(m_relistSoon, &QTimer::timeout, this, [this] {
        if (m_root)
            relist(m_root->showHidden());
    });
    connect(&DiskWatcher::shared(), &DiskWatcher::changed, this, [this](const QString& path) {
        // The folder holding the project folder tells when that one was
        // moved, removed or put back: its own watch never hears of a move.
        if (m_watched.contains(path) ||
            (m_root && path == m_rootParent && m_rootListed != QFileInfo::exists(m_root->url())))
            m_relistSoon->start();
    });
}

ProjectTree::~ProjectTree() {
    for (const QString& folder : std::as_const(m_watched))
        DiskWatcher::shared().remove(folder);
    if (!m_rootParent.isEmpty())
        DiskWatcher::shared().remove(m_rootParent);
}

void ProjectTree::watchListedFolders() {
    QSet<QString> listed;
    if (m_root) {
        const QString& top = m_root->url();
        listed.insert(top);
        for (const QString& folder : std::as_const(m_expandedFolders))
            if (folder.startsWith(top + u'/'))
                listed.insert(folder);
    }
    DiskWatcher& watcher = DiskWatcher::shared();
    for (const QString& folder : std::as_const(m_watched))
        if (!listed.contains(folder))
            watcher.remove(folder);
    for (const QString& folder : std::as_const(listed))
        if (!m_watched.contains(folder))
            watcher.add(folder);
    m_watched = std::move(listed);

    QString parent;
    if (m_root && QFileInfo(m_root->url()).path() != m_root->url())
        parent = QFileInfo(m_root->url()).path();
    if (parent != m_rootParent) {
        if (!m_rootParent.isEmpty())
            watcher.remove(m_rootParent);
        if (!parent.isEmpty())
            watcher.add(parent);
        m_rootParent = parent;
    }
    m_rootListed = m_root && QFileInfo::exists(m_root->url());
}

void ProjectTree::setRoot(std::optional<FileNode> root) {
    const bool same = root.has_value() == m_root.has_value() && (!root || *root == *m_root);
    m_root = std::move(root);
    watchListedFolders();
    if (!same)
        Q_EMIT rootChanged();
    Q_EMIT treeChanged();
}

void ProjectTree::relist(bool showHidden) {
    if (m_root)
        setRoot(FileNode(m_root->url(), true, showHidden));
}

QStringList ProjectTree::expandedFolderList() const {
    QStringList list(m_expandedFolders.cbegin(), m_expandedFolders.cend());
    std::sort(list.begin(), list.end());
    return list;
}

void ProjectTree::toggleExpanded(const QString& folder) {
    if (!m_expandedFolders.remove(folder))
        m_expandedFolders.insert(folder);
    watchListedFolders();
    Q_EMIT expandedFoldersChanged(folder);
}

void ProjectTree::setSelection(const std::optional<SidebarItem>& item) {
    if (item == m_selection)
        return;
    m_selection = item;
    Q_EMIT selectionChanged();
}

std::optional<QString> ProjectTree::selectedFolder() const {
    if (m_selection) {
        if (m_selection->kind == SidebarItem::Kind::folder)
            return m_selection->path;
        if (m_selection->kind == SidebarItem::Kind::file)
            return PathText::folderOf(m_selection->path);
    }
    return m_root ? std::optional(m_root->url()) : std::nullopt;
}

QString ProjectTree::relativePath(const QString& path) const {
    const QString item = Paths::standardized(path);
    if (!m_root || !item.startsWith(m_root->url()))
        return item;
    return QFileInfo(m_root->url()).fileName() + item.mid(m_root->url().size());
}

} // namespace kestro
