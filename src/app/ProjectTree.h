#pragma once

#include "app/SidebarItem.h"
#include "files/FileNode.h"
#include "files/GitStatus.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QTimer;

namespace kestro {

// The project folder as the sidebar shows it: the root of its file tree,
// the folders expanded in it, the selected row and the folder's git status.
// Holds no folder in the host or once the folder was closed. The tree is
// listed anew shortly after an entry comes, goes or is renamed in the
// project folder or an expanded folder (a shell or the agent at work in
// the window), and after the project folder itself is moved, removed or
// put back. Main thread only.
class ProjectTree : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder NOTIFY rootChanged)
    Q_PROPERTY(QStringList expandedFolders READ expandedFolderList NOTIFY expandedFoldersChanged)
    Q_PROPERTY(kestro::GitStatus* git READ gitStatus CONSTANT)
public:
    explicit ProjectTree(QObject* parent = nullptr);
    ~ProjectTree() override;

    const std::optional<FileNode>& root() const { return m_root; }
    // The project folder's path; empty without one.
    QString folder() const { return m_root ? m_root->url() : QString(); }
    // Takes another tree: rootChanged when the folder differs, and
    // treeChanged in any case (a tree of the same folder is a new listing).
    void setRoot(std::optional<FileNode> root);
    // Lists the open folder anew, with or without hidden files.
    void relist(bool showHidden);

    const QSet<QString>& expandedFolders() const { return m_expandedFolders; }
    QStringList expandedFolderList() const;
    bool isExpanded(const QString& folder) const { return m_expandedFolders.contains(folder); }
    // Expands a collapsed folder, collapses an expanded one.
    void toggleExpanded(const QString& folder);

    const std::optional<SidebarItem>& selection() const { return m_selection; }
    void setSelection(const std::optional<SidebarItem>& item);
    // The folder new items go into: the selected folder, the folder of the
    // selected file, else the project folder; none without a project.
    std::optional<QString> selectedFolder() const;

    GitStatus& git() const { return *m_git; }
    GitStatus* gitStatus() const { return m_git; }

    // The text tooltips show for a file: the project folder's name and the
    // rest of the path, or the full path of a file elsewhere.
    QString relativePath(const QString& path) const;

Q_SIGNALS:
    // Another project folder, or none.
    void rootChanged();
    // The file tree was replaced, for another folder or with a fresh listing
    // of the same one.
    void treeChanged();
    // `folder` was expanded or collapsed.
    void expandedFoldersChanged(const QString& folder);
    void selectionChanged();

private:
    // Watches the project folder and the expanded folders in it, and the
    // folder the project folder is in for its own move or removal.
    void watchListedFolders();

    std::optional<FileNode> m_root;
    QSet<QString> m_expandedFolders;
    QSet<QString> m_watched;
    // The folder the project folder is in, watched for the project folder
    // coming and going; whether the project folder was there when listed.
    QString m_rootParent;
    bool m_rootListed = false;
    QTimer* m_relistSoon;
    std::optional<SidebarItem> m_selection;
    GitStatus* m_git;
};

} // namespace kestro
