#pragma once

#include "app/WorkspaceTab.h"
#include "files/FileNode.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

class Workspace;

// The sidebar's scrolling list as one flat list of rows: the "Open" header,
// one row per open tab and a gap, then the "Files" header and the project's
// tree flattened to the rows of its expanded folders. The list follows the
// workspace: a change of the tabs, the tree or the expanded folders replaces
// only the rows that differ (so a view keeps its other rows and builds none
// anew), and a change that only alters how rows look (selection, git marks,
// a document's unsaved state, a page title) is reported as changed data.
// Main thread only.
class SidebarRows : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { header, tab, gap, file };
        Kind kind = Kind::header;
        QString title;                   // header: its title
        std::optional<WorkspaceTab> tab; // tab
        FileNode::Ptr node;              // file
        int depth = 0;                   // file: 0 for the project folder's own entries
    };

    struct VisibleNode {
        FileNode::Ptr node;
        int depth = 0;
        bool operator==(const VisibleNode&) const = default;
    };

    // The rows of the tree under `root` in pre-order: the root's children at
    // depth 0 (the root itself is no row), a folder's children right after it
    // at one level deeper when `expanded` holds its path. Only the children
    // of expanded folders are asked for.
    static QList<VisibleNode> visibleNodes(const FileNode& root, const QSet<QString>& expanded);

    explicit SidebarRows(Workspace& workspace, QObject* parent = nullptr);
    ~SidebarRows() override;

    Workspace& workspace() const { return m_workspace; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the row's title or name; tool tip: the tab's tool tip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Row& row(int index) const { return m_rows.at(index); }
    // The shown name of a row: a header's title, a tab's title, a file's name.
    QString title(int index) const;
    // A tab row's tool tip; empty for the other rows.
    QString tooltip(int index) const;
    // Whether the row matches the workspace's sidebar selection.
    bool isSelected(int index) const;
    // A file row's folder is expanded.
    bool isExpanded(int index) const;
    // A tab's document has changes that are not saved.
    static bool isUnsaved(const WorkspaceTab& tab);
    static QString tabTitle(const WorkspaceTab& tab);

    // The "Empty Folder" notice stands over the list: the project folder has
    // no listed entries and no tab is open.
    bool showsEmptyNotice() const;

    // Builds the rows anew from the workspace (done by itself on changes).
    void rebuild();
    // Reports every row's look as changed (a new git snapshot, a zoom).
    void restyle();

Q_SIGNALS:
    void emptyNoticeChanged();

private:
    QList<Row> build() const;
    void watchTabs();

    Workspace& m_workspace;
    QList<Row> m_rows;
    bool m_notice = false;
    QList<QMetaObject::Connection> m_tabWatches;
};

} // namespace kestro
