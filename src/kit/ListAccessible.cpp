#include "kit/ListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestro::ListAccessible {

namespace {

struct Registered {
    ListItems* items;
    QAccessible::Role role;
    // Items made here for the list, kept while a face may still ask.
    std::shared_ptr<ListItems> owned;
};

// The lists that asked for this face, with what answers for their items.
QHash<const QObject*, Registered>& registry() {
    static QHash<const QObject*, Registered> lists;
    return lists;
}

class ListInterface;

// The faces made so far, so that a change of items reaches them without
// making one.
QHash<const QObject*, ListInterface*>& made() {
    static QHash<const QObject*, ListInterface*> faces;
    return faces;
}

// A painted item: everything it says comes from the list, by index.
class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemInterface(QWidget* list, ListItems* items, int index) : m_list(list), m_items(items), m_index(index) {}

    bool isValid() const override { return m_list && m_index < m_items->itemCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override { return isValid() ? m_items->itemText(m_index, t) : QString(); }
    QRect rect() const override { return isValid() ? m_items->itemScreenRect(m_index) : QRect(); }
    QAccessible::Role role() const override { return isValid() ? m_items->itemRole(m_index) : QAccessible::NoRole; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s = m_items->itemState(m_index);
        const QRect list(m_list->mapToGlobal(QPoint(0, 0)), m_list->size());
        const QRect at = rect();
        if (at.bottom() < list.top() || at.top() > list.bottom())
            s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && m_items->canPress(m_index) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid() && m_items->canPress(m_index))
            m_items->press(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_list;
    ListItems* m_items;
    int m_index;
};

class ListInterface : public QAccessibleWidget {
public:
    ListInterface(QWidget* list, const Registered& with)
        : QAccessibleWidget(list, with.role), m_key(list), m_items(with.items), m_owned(with.owned) {
        made().insert(list, this);
    }
    ~ListInterface() override {
        made().remove(m_key);
        forget();
    }

    int childCount() const override { return m_items->itemCount(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (QWidget* row = m_items->itemWidget(index))
            return QAccessible::queryAccessibleInterface(row);
        if (auto found = m_painted.constFind(index); found != m_painted.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* item = new ItemInterface(widget(), m_items, index);
        m_painted.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (auto* row = qobject_cast<QWidget*>(child->object())) {
            for (int i = 0, n = childCount(); i < n; ++i)
                if (m_items->itemWidget(i) == row)
                    return i;
            return -1;
        }
        for (auto it = m_painted.constBegin(); it != m_painted.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (const auto index = m_items->itemAtScreen(QPoint(x, y)))
            return child(*index);
        for (int i = 0, n = childCount(); i < n; ++i) {
            QAccessibleInterface* row = m_items->itemWidget(i) ? child(i) : nullptr;
            if (row && row->rect().contains(x, y))
                return row;
        }
        return nullptr;
    }

    // Indexes change meaning when items come and go.
    void forget() {
        for (QAccessible::Id id : std::as_const(m_painted))
            QAccessible::deleteAccessibleInterface(id);
        m_painted.clear();
    }

private:
    const QObject* m_key;
    ListItems* m_items;
    std::shared_ptr<ListItems> m_owned;
    mutable QHash<int, QAccessible::Id> m_painted;
};

// Child widgets, as a function gives them, less the hidden ones.
class WidgetRows : public ListItems {
public:
    explicit WidgetRows(std::function<QList<QWidget*>()> rows) : m_rows(std::move(rows)) {}

    int itemCount() const override { return int(shown().size()); }
    QWidget* itemWidget(int index) const override { return shown().value(index); }

private:
    QList<QWidget*> shown() const {
        QList<QWidget*> out;
        for (QWidget* row : m_rows())
            if (row && !row->isHidden())
                out << row;
        return out;
    }

    std::function<QList<QWidget*>()> m_rows;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto found = registry().constFind(object);
    if (found == registry().constEnd())
        return nullptr;
    return new ListInterface(static_cast<QWidget*>(object), *found);
}

void install(QWidget* list, const Registered& with) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    // An interface made before (a name's change asks for one) is dropped,
    // so that the next question makes this one.
    const auto dropOther = [list] {
        if (QAccessibleInterface* before = QAccessible::queryAccessibleInterface(list);
            before && !dynamic_cast<ListInterface*>(before))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    };
    const bool known = registry().contains(list);
    // A list new here is asked before it is known: lists are readied from
    // their base's constructor, and an interface of this kind made then
    // would wrap rows that are not built yet (Qt reads a new interface as it
    // files it away, with its accessibility log on); Qt's own kind reads
    // only the widget.
    if (!known)
        dropOther();
    registry().insert(list, with);
    if (known)
        dropOther();
    else
        QObject::connect(list, &QObject::destroyed, [list] { registry().remove(list); });
}

} // namespace

void apply(QWidget* list, ListItems* items, QAccessible::Role role) { install(list, {items, role, nullptr}); }

void applyToWidgets(QWidget* list, QAccessible::Role role, std::function<QList<QWidget*>()> rows) {
    auto owned = std::make_shared<WidgetRows>(std::move(rows));
    install(list, {owned.get(), role, owned});
}

void itemsChanged(QWidget* list) {
    if (ListInterface* face = made().value(list))
        face->forget();
}

void highlightMoved(QWidget* list, int index) {
    if (!QAccessible::isActive() || !list->isVisible())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* item = face ? face->child(index) : nullptr;
    if (!item)
        return;
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace kestro::ListAccessible
