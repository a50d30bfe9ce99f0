#pragma once

#include "app/SidebarItem.h"
#include "app/WorkspaceTab.h"
#include "files/FileNode.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestro {

class OpenTabs;
class ProjectTree;

// The sidebar's scrolling list as one flat list of rows: the "Open" header,
// one row per open tab and a gap, then the "Files" header and the project's
// tree flattened to the rows of its expanded folders; a folder that could
// not be read has a notice row saying why in place of its items. The list follows the
// open tabs and the tree by what they say changed: a tab that comes or goes
// is one row, a folder expanded or collapsed the rows under it, and a
// replaced tree only the rows that differ (so a view keeps its other rows
// and builds none anew). A change that only alters how rows look (the
// selection, git marks, a document's unsaved state, a page title) is
// reported as changed data of the rows it touches. Main thread only.
class SidebarRows : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { header, tab, gap, file, notice };
        Kind kind = Kind::header;
        QString title;                   // header: its title; notice: its text
        std::optional<WorkspaceTab> tab; // tab
        FileNode::Ptr node;              // file
        int depth = 0;                   // file, notice: 0 for the project folder's own entries
        QStringList shorter;             // notice: shorter forms of its text, longest first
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

    SidebarRows(OpenTabs& tabs, ProjectTree& tree, QObject* parent = nullptr);
    ~SidebarRows() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the row's title or name; tool tip: the tab's tool tip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Row& row(int index) const { return m_rows.at(index); }
    // The shown name of a row: a header's title, a tab's title, a file's
    // name, a notice's text.
    QString title(int index) const;
    // A notice's text, the whole first, then shorter forms for a narrow
    // list, each still saying what is wrong ("Can't read: permission
    // denied", "Permission denied", "Can't read"; "Moved or deleted").
    QStringList noticeForms(int index) const;
    // A tab row's tool tip; empty for the other rows.
    QString tooltip(int index) const;
    // Whether the row matches the sidebar's selection.
    bool isSelected(int index) const;
    // A file row's folder is expanded.
    bool isExpanded(int index) const;
    // A tab's document has changes that are not saved.
    static bool isUnsaved(const WorkspaceTab& tab);
    static QString tabTitle(const WorkspaceTab& tab);

    // The "Empty Folder" notice stands over the list: the project folder has
    // no listed entries and no tab is open.
    bool showsEmptyNotice() const;

    // Builds the rows anew from the tabs and the tree, replacing those that
    // differ (done by itself when the tree is replaced).
    void rebuild();
    // Reports every row's look as changed (a new git snapshot, a zoom).
    void restyle();

Q_SIGNALS:
    void emptyNoticeChanged();

private:
    QList<Row> build() const;
    void tabInserted(int index);
    void tabRemoved(int index, const QUuid& id);
    void folderToggled(const QString& folder);
    void selectionChanged();
    // Reports the rows that show `item` as changed.
    void restyle(const std::optional<SidebarItem>& item);
    void insertRowsAt(int at, const QList<Row>& rows);
    void removeRowsAt(int at, int count);
    // Follows the title and unsaved state of the tab.
    void watch(const WorkspaceTab& tab);
    void updateNotice();

    OpenTabs& m_tabs;
    ProjectTree& m_tree;
    QList<Row> m_rows;
    // The selection the rows show.
    std::optional<SidebarItem> m_selection;
    bool m_notice = false;
    QHash<QUuid, QList<QMetaObject::Connection>> m_tabWatches;
};

} // namespace kestro
