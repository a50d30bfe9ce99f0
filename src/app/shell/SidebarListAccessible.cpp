/*
 * Presents the sidebar list to screen readers as a tree whose children are painted rows with no
 * widget of their own. ListInterface stands for the list and makes a RowInterface the first time a
 * row is asked for, keeping its accessibility id under the row number. A RowInterface holds just
 * the list and that number and reads the rest from SidebarRows on each call. When the model
 * inserts, removes or resets rows, the whole cache is dropped, since a number may then mean
 * another row. Qt reaches this code through the factory that installAccessible() registers.
 */
#include "app/SidebarRows.h"
#include "app/shell/SidebarList.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace kestro {

namespace {

using RowKind = SidebarRows::Row::Kind;

class RowInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowInterface(SidebarList* list, int row) : m_list(list), m_row(row) {}

    // The QPointer turns null once the list is destroyed, and the bound catches a number left over
    // after the rows shrank. Negative numbers are not tested here; ListInterface::child() refuses
    // them.
    bool isValid() const override { return m_list && m_row < m_list->rows().rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const SidebarRows& rows = m_list->rows();
        const SidebarRows::Row& r = rows.row(m_row);
        switch (t) {
        case QAccessible::Name: return rows.title(m_row);
        case QAccessible::Description: return rows.tooltip(m_row);
        case QAccessible::Value:
            // The kind is tested first, so the node is read for file rows alone.
            if (r.kind == RowKind::file && r.node->isDirectory())
                return rows.isExpanded(m_row) ? QStringLiteral("expanded folder") : QStringLiteral("collapsed folder");
            return {};
        default: return {};
        }
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        // Rounds outward to whole pixels: a row from 10.4 to 38.4 becomes 10 to 39, 29 pixels
        // high. Only the corner needs mapping to the screen, as the size stays the same.
        const QRect r = m_list->rowRect(m_row).toAlignedRect();
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override {
        if (!isValid())
            return QAccessible::NoRole;
        switch (m_list->rows().row(m_row).kind) {
        case RowKind::header: return QAccessible::Heading;
        case RowKind::gap: return QAccessible::Separator;
        // Tabs and files are items of a tree: a screen reader says
        // "tree item" with their selected and, for folders, expanded state
        // rather than "push button".
        case RowKind::tab:
        case RowKind::file: return QAccessible::TreeItem;
        }
        return QAccessible::NoRole;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const SidebarRows& rows = m_list->rows();
        const SidebarRows::Row& r = rows.row(m_row);
        if (r.kind == RowKind::tab || r.kind == RowKind::file) {
            s.selectable = true;
            s.selected = rows.isSelected(m_row);
        }
        if (r.kind == RowKind::file && r.node->isDirectory()) {
            s.expandable = true;
            s.expanded = rows.isExpanded(m_row);
            // A folder reports exactly one of the two states; other rows report neither.
            s.collapsed = !s.expanded;
        }
        const QRectF at = m_list->rowRect(m_row);
        // Only rows wholly above or below the viewport count: with a height of 400, a row starting
        // at 401 is offscreen, one starting at 400 is not.
        if (at.bottom() < 0 || at.top() > m_list->viewport()->height())
            s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action base is a separate subobject, and the caller turns the void
        // pointer straight back into that type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        // An invalid row has the role NoRole, so this test covers it too.
        if (role() != QAccessible::TreeItem)
            return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && role() == QAccessible::TreeItem)
            m_list->click(m_row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SidebarList> m_list;
    int m_row;
};

class ListInterface : public QAccessibleWidget {
public:
    explicit ListInterface(SidebarList* list) : QAccessibleWidget(list, QAccessible::Tree) {
        // Row numbers change meaning when rows come and go.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            m_watches << QObject::connect(&list->rows(), signal, list, [this] { forget(); });
        m_watches << QObject::connect(&list->rows(), &QAbstractItemModel::modelReset, list, [this] { forget(); });
    }
    ~ListInterface() override {
        // The connections end with the list, not with this object, and their lambdas capture this,
        // so they must be cut here.
        for (const auto& c : m_watches)
            QObject::disconnect(c);
        forget();
    }

    SidebarList* list() const { return static_cast<SidebarList*>(widget()); }
    int childCount() const override { return list()->rows().rowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto found = m_rows.constFind(index);
        if (found != m_rows.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* row = new RowInterface(list(), index);
        // Registering hands the object to Qt's cache, so it is freed through its id. Until
        // forget() runs, the same row yields the same pointer, which indexOfChild() relies on.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        if (const auto row = list()->rowAt(local))
            return child(*row);
        return nullptr;
    }

private:
    void forget() {
        // Deletes the row objects themselves, so pointers handed out earlier are no longer usable.
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }
    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_watches;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // The name must match the meta-object's, namespace included.
    if (className == QLatin1String("kestro::SidebarList") && object && object->isWidgetType())
        return new ListInterface(static_cast<SidebarList*>(object));
    return nullptr;
}

} // namespace

void SidebarList::installAccessible() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

} // namespace kestro
