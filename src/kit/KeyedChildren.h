#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include <utility>

namespace kestro {

// The child widgets a view keeps for a model's items, one per item key. Each
// sync matches the items again: a widget stays with its item for as long as
// the item does (with its hover, focus and animations), a new item gets a
// widget from `make`, and the widgets of items that went are handed back
// for the view to let go of in its own way (at once, after a fade ...).
// The widgets are in the items' order of the last sync. The view owns the
// widgets; this only remembers which is whose.
template <typename Key, typename Widget>
class KeyedChildren {
public:
    struct Change {
        // Made in this sync, in the items' order.
        QList<Widget*> added;
        // No longer wanted, in their former order.
        QList<Widget*> removed;
    };

    // `keyOf(item)` names an item; `make(item)` builds the widget of an item
    // that has none. An item whose key came before in `items` is passed over.
    template <typename Items, typename KeyOf, typename Make>
    Change sync(const Items& items, KeyOf keyOf, Make make) {
        Change change;
        QHash<Key, Widget*> old = std::exchange(m_byKey, {});
        const QList<Widget*> before = std::exchange(m_ordered, {});
        for (const auto& item : items) {
            const Key key = keyOf(item);
            if (m_byKey.contains(key))
                continue;
            Widget* widget = old.take(key);
            if (!widget) {
                widget = make(item);
                change.added.append(widget);
            }
            m_byKey.insert(key, widget);
            m_ordered.append(widget);
        }
        QSet<Widget*> left;
        for (Widget* widget : std::as_const(old))
            left.insert(widget);
        for (Widget* widget : before)
            if (left.contains(widget))
                change.removed.append(widget);
        return change;
    }

    Widget* value(const Key& key) const { return m_byKey.value(key); }
    bool contains(const Key& key) const { return m_byKey.contains(key); }
    // Every widget, in the items' order.
    const QList<Widget*>& ordered() const { return m_ordered; }
    qsizetype size() const { return m_ordered.size(); }
    // Each key with its widget, in no particular order.
    const QHash<Key, Widget*>& byKey() const { return m_byKey; }

private:
    QHash<Key, Widget*> m_byKey;
    QList<Widget*> m_ordered;
};

} // namespace kestro
