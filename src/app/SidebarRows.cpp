#include "app/SidebarRows.h"

#include "app/OpenTabs.h"
#include "app/ProjectTree.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"
#include "files/GitStatus.h"
#include "platform/PathText.h"
#include "platform/VisibleText.h"

#include <QFileInfo>

namespace kestro {

namespace {

const QString kOpen = QStringLiteral("Open");
const QString kFiles = QStringLiteral("Files");

using Kind = SidebarRows::Row::Kind;

// Two rows stand for the same thing: a view may keep what it made of one
// for the other.
bool sameRow(const SidebarRows::Row& a, const SidebarRows::Row& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::header: return a.title == b.title;
    case Kind::tab: return a.tab->id() == b.tab->id();
    case Kind::gap: return true;
    case Kind::file: return a.depth == b.depth && a.node->url() == b.node->url();
    case Kind::notice: return a.depth == b.depth && a.title == b.title;
    }
    return false;
}

// The rows of `folder`'s items at `depth`, and of the expanded folders
// among them; a folder that could not be read says why in their place.
void walk(const FileNode& folder, int depth, const QSet<QString>& expanded, QList<SidebarRows::Row>& out) {
    const auto children = folder.children();
    if (!children)
        return;
    // Each notice has shorter forms, longest first, for a list too narrow
    // for the whole, each still saying what is wrong.
    if (children->isEmpty() && !folder.listingError().isEmpty()) {
        const QString reason = folder.listingError();
        out.append({Kind::notice, QStringLiteral("Can\u2019t read this folder: ") + reason, std::nullopt, nullptr,
                    depth,
                    {QStringLiteral("Can\u2019t read: ") + reason, reason.left(1).toUpper() + reason.mid(1),
                     QStringLiteral("Can\u2019t read")}});
    }
    // A folder inside the tree that went is dropped by the next listing; the
    // project folder itself stays the root and says so.
    if (children->isEmpty() && depth == 0 && folder.isGone())
        out.append({Kind::notice, QStringLiteral("This folder was moved or deleted"), std::nullopt, nullptr, depth,
                    {QStringLiteral("Moved or deleted")}});
    for (const FileNode::Ptr& child : *children) {
        out.append({Kind::file, {}, std::nullopt, child, depth});
        if (child->isDirectory() && expanded.contains(child->url()))
            walk(*child, depth + 1, expanded, out);
    }
}

} // namespace

QList<SidebarRows::VisibleNode> SidebarRows::visibleNodes(const FileNode& root, const QSet<QString>& expanded) {
    QList<Row> rows;
    walk(root, 0, expanded, rows);
    QList<VisibleNode> nodes;
    for (const Row& r : rows)
        if (r.kind == Kind::file)
            nodes.append({r.node, r.depth});
    return nodes;
}

SidebarRows::SidebarRows(OpenTabs& tabs, ProjectTree& tree, QObject* parent)
    : QAbstractListModel(parent), m_tabs(tabs), m_tree(tree), m_selection(tree.selection()) {
    connect(&tabs, &OpenTabs::inserted, this, &SidebarRows::tabInserted);
    connect(&tabs, &OpenTabs::removed, this, &SidebarRows::tabRemoved);
    connect(&tree, &ProjectTree::treeChanged, this, &SidebarRows::rebuild);
    connect(&tree, &ProjectTree::expandedFoldersChanged, this, &SidebarRows::folderToggled);
    connect(&tree, &ProjectTree::selectionChanged, this, &SidebarRows::selectionChanged);
    connect(&tree.git(), &GitStatus::snapshotChanged, this, qOverload<>(&SidebarRows::restyle));
    for (const WorkspaceTab& t : tabs.tabs())
        watch(t);
    rebuild();
}

SidebarRows::~SidebarRows() = default;

int SidebarRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant SidebarRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return title(index.row());
    case Qt::ToolTipRole: {
        const QString tip = tooltip(index.row());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default: return {};
    }
}

QString SidebarRows::tabTitle(const WorkspaceTab& tab) {
    if (tab.isBrowser())
        return tab.browser()->title();
    return VisibleText::fileName(PathText::displayName(tab.document()->url()));
}

QString SidebarRows::title(int index) const {
    const Row& r = m_rows.at(index);
    switch (r.kind) {
    case Kind::header: return r.title;
    case Kind::tab: return tabTitle(*r.tab);
    case Kind::gap: return {};
    case Kind::file: return VisibleText::fileName(PathText::displayName(r.node->url()));
    case Kind::notice: return r.title;
    }
    return {};
}

QStringList SidebarRows::noticeForms(int index) const {
    const Row& r = m_rows.at(index);
    if (r.kind != Kind::notice)
        return {};
    return QStringList{r.title} + r.shorter;
}

QString SidebarRows::tooltip(int index) const {
    const Row& r = m_rows.at(index);
    if (r.kind != Kind::tab)
        return {};
    if (r.tab->isBrowser()) {
        const QUrl url = r.tab->browser()->url();
        return url.isEmpty() ? r.tab->browser()->title() : BrowserTab::shownAddress(BrowserTab::addressOf(url));
    }
    return VisibleText::fileName(m_tree.relativePath(r.tab->document()->url()));
}

bool SidebarRows::isSelected(int index) const {
    const auto& selection = m_selection;
    if (!selection)
        return false;
    const Row& r = m_rows.at(index);
    if (r.kind == Kind::tab)
        return selection->kind == SidebarItem::Kind::open && selection->tab == r.tab->id();
    if (r.kind == Kind::file)
        return selection->kind != SidebarItem::Kind::open && selection->path == r.node->url();
    return false;
}

bool SidebarRows::isExpanded(int index) const {
    const Row& r = m_rows.at(index);
    return r.kind == Kind::file && r.node->isDirectory() && m_tree.isExpanded(r.node->url());
}

bool SidebarRows::isUnsaved(const WorkspaceTab& tab) {
    return tab.isDocument() && tab.document()->text() != tab.document()->savedText();
}

bool SidebarRows::showsEmptyNotice() const { return m_notice; }

QList<SidebarRows::Row> SidebarRows::build() const {
    QList<Row> rows;
    const QList<WorkspaceTab>& tabs = m_tabs.tabs();
    if (!tabs.isEmpty()) {
        rows.append(Row{Kind::header, kOpen, std::nullopt, nullptr, 0});
        for (const WorkspaceTab& t : tabs)
            rows.append(Row{Kind::tab, {}, t, nullptr, 0});
        rows.append(Row{Kind::gap, {}, std::nullopt, nullptr, 0});
    }
    if (const auto& root = m_tree.root()) {
        rows.append(Row{Kind::header, kFiles, std::nullopt, nullptr, 0});
        walk(*root, 0, m_tree.expandedFolders(), rows);
    }
    return rows;
}

void SidebarRows::rebuild() {
    QList<Row> fresh = build();
    // The rows that differ lie between the longest common head and tail:
    // expanding, collapsing, adding or removing one item is one such run.
    const qsizetype before = m_rows.size();
    const qsizetype after = fresh.size();
    qsizetype head = 0;
    while (head < before && head < after && sameRow(m_rows[head], fresh[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head && sameRow(m_rows[before - 1 - tail], fresh[after - 1 - tail]))
        ++tail;
    if (before - tail > head) {
        beginRemoveRows({}, int(head), int(before - tail - 1));
        m_rows.remove(head, before - tail - head);
        endRemoveRows();
    }
    if (after - tail > head) {
        beginInsertRows({}, int(head), int(after - tail - 1));
        m_rows.insert(head, after - tail - head, Row{});
        for (qsizetype i = head; i < after - tail; ++i)
            m_rows[i] = fresh[i];
        endInsertRows();
    }
    // The kept rows take the new payloads (a replaced tree has new nodes for
    // the same paths).
    m_rows = std::move(fresh);
    restyle();
    updateNotice();
}

void SidebarRows::updateNotice() {
    const auto& root = m_tree.root();
    // A project folder that could not be read, or is gone, says so in the
    // list instead.
    const bool notice = root && m_tabs.tabs().isEmpty() && root->children() && root->children()->isEmpty()
        && root->listingError().isEmpty() && !root->isGone();
    if (notice != m_notice) {
        m_notice = notice;
        Q_EMIT emptyNoticeChanged();
    }
}

void SidebarRows::restyle() {
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void SidebarRows::insertRowsAt(int at, const QList<Row>& rows) {
    if (rows.isEmpty())
        return;
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.insert(at, rows.size(), Row{});
    std::copy(rows.cbegin(), rows.cend(), m_rows.begin() + at);
    endInsertRows();
}

void SidebarRows::removeRowsAt(int at, int count) {
    if (count <= 0)
        return;
    beginRemoveRows({}, at, at + count - 1);
    m_rows.remove(at, count);
    endRemoveRows();
}

// The tab at `index` stands on row 1 + index, under the "Open" header; the
// header and the gap after the tabs come with the first tab and go with the
// last.
void SidebarRows::tabInserted(int index) {
    const WorkspaceTab& tab = m_tabs.at(index);
    const Row row{Kind::tab, {}, tab, nullptr, 0};
    if (m_tabs.count() == 1)
        insertRowsAt(0, {Row{Kind::header, kOpen, std::nullopt, nullptr, 0}, row,
                         Row{Kind::gap, {}, std::nullopt, nullptr, 0}});
    else
        insertRowsAt(1 + index, {row});
    watch(tab);
    updateNotice();
}

void SidebarRows::tabRemoved(int index, const QUuid& id) {
    for (const auto& c : m_tabWatches.take(id))
        disconnect(c);
    if (m_tabs.count() == 0)
        removeRowsAt(0, 3);
    else
        removeRowsAt(1 + index, 1);
    updateNotice();
}

void SidebarRows::folderToggled(const QString& folder) {
    int at = -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == Kind::file && m_rows[i].node->url() == folder) {
            at = i;
            break;
        }
    // A folder under a collapsed one shows no rows either way.
    if (at < 0 || !m_rows[at].node->isDirectory())
        return;
    const int depth = m_rows[at].depth;
    int end = at + 1;
    while (end < m_rows.size() && (m_rows[end].kind == Kind::file || m_rows[end].kind == Kind::notice)
           && m_rows[end].depth > depth)
        ++end;
    removeRowsAt(at + 1, end - at - 1);
    if (m_tree.isExpanded(folder)) {
        QList<Row> rows;
        walk(*m_rows[at].node, depth + 1, m_tree.expandedFolders(), rows);
        insertRowsAt(at + 1, rows);
    }
    // The chevron turns.
    Q_EMIT dataChanged(index(at), index(at));
}

void SidebarRows::selectionChanged() {
    const std::optional<SidebarItem> previous = std::exchange(m_selection, m_tree.selection());
    restyle(previous);
    restyle(m_selection);
}

void SidebarRows::restyle(const std::optional<SidebarItem>& item) {
    if (!item)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        const bool shows = item->kind == SidebarItem::Kind::open
            ? r.kind == Kind::tab && r.tab->id() == item->tab
            : r.kind == Kind::file && r.node->url() == item->path;
        if (shows)
            Q_EMIT dataChanged(index(i), index(i));
        // The tab rows come first: a tab's row is found among them.
        if (item->kind == SidebarItem::Kind::open && r.kind == Kind::file)
            break;
    }
}

void SidebarRows::watch(const WorkspaceTab& tab) {
    const QUuid id = tab.id();
    auto changed = [this, id] {
        for (int r = 0; r < m_rows.size() && m_rows[r].kind != Kind::file; ++r)
            if (m_rows[r].kind == Kind::tab && m_rows[r].tab->id() == id)
                Q_EMIT dataChanged(index(r), index(r));
    };
    QList<QMetaObject::Connection>& watches = m_tabWatches[id];
    if (EditorDocument* d = tab.document()) {
        watches << connect(d, &EditorDocument::textChanged, this, changed);
        watches << connect(d, &EditorDocument::savedTextChanged, this, changed);
        watches << connect(d, &EditorDocument::urlChanged, this, changed);
    } else if (BrowserTab* b = tab.browser()) {
        watches << connect(b, &BrowserTab::titleChanged, this, changed);
        watches << connect(b, &BrowserTab::urlChanged, this, changed);
    }
}

} // namespace kestro
