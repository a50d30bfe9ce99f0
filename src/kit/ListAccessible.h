#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kestro {

// What a list tells screen readers of its items, in order. An item is
// either a child widget of the list's (a row that is a button speaks for
// itself with its own role, name and states) or a row the list paints,
// which the list describes here.
class ListItems {
public:
    virtual ~ListItems() = default;

    virtual int itemCount() const = 0;
    // The widget that is the item, or null for a painted one.
    virtual QWidget* itemWidget(int) const { return nullptr; }

    // For painted items only.
    virtual QAccessible::Role itemRole(int) const { return QAccessible::ListItem; }
    virtual QString itemText(int, QAccessible::Text) const { return {}; }
    // Selected, expanded and the like; whether it lies outside the list's
    // rectangle is added.
    virtual QAccessible::State itemState(int) const { return {}; }
    virtual QRect itemScreenRect(int) const { return {}; }
    virtual std::optional<int> itemAtScreen(const QPoint&) const { return std::nullopt; }
    // Whether the press action does something on the item, and doing it.
    virtual bool canPress(int) const { return false; }
    virtual void press(int) {}
};

// One screen-reader face for every list: the list's role (a list, a tree)
// and name, its items as children in order with their names, roles and
// states, the press action on the items that take one, and a focus event
// when the keyboard's highlight moves onto an item.
namespace ListAccessible {

// `list` is heard with `role` and its own accessible name; `items` (the
// list itself, mostly) stays valid for as long as `list` lives. Call it in
// the list's maker; an interface made for it before is replaced.
void apply(QWidget* list, ListItems* items, QAccessible::Role role);
// For a list whose items are child widgets: they are `rows()` (a list of
// widgets of any kind), those not hidden, in order.
void applyToWidgets(QWidget* list, QAccessible::Role role, std::function<QList<QWidget*>()> rows);
template <typename Rows>
void apply(QWidget* list, QAccessible::Role role, Rows rows) {
    applyToWidgets(list, role, [rows = std::move(rows)] {
        const auto shown = rows();
        return QList<QWidget*>(shown.cbegin(), shown.cend());
    });
}

// Items came, went or moved: what was told about an index is forgotten.
void itemsChanged(QWidget* list);
// The keyboard's highlight moved onto `index`: screen readers hear that
// item as focused while the keyboard stays where it is.
void highlightMoved(QWidget* list, int index);

} // namespace ListAccessible

} // namespace kestro
