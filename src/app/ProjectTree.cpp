#include "app/ProjectTree.h"

#include "files/GitStatus.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <algorithm>

namespace kestro {

ProjectTree::ProjectTree(QObject* parent) : QObject(parent), m_git(new GitStatus(this)) {}

ProjectTree::~ProjectTree() = default;

void ProjectTree::setRoot(std::optional<FileNode> root) {
    const bool same = root.has_value() == m_root.has_value() && (!root || *root == *m_root);
    m_root = std::move(root);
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
            return QFileInfo(m_selection->path).path();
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
