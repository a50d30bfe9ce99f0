#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <utility>

class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QWidget;

// What every selectable piece of chat text does alike: Ctrl+C copies,
// Ctrl+A selects all, the context menu offers both, a double click takes a
// word, and the selection ends when the focus goes elsewhere.
namespace kestro::TextSelection {

struct Actions {
    std::function<bool()> hasSelection;
    std::function<void()> copy;
    std::function<void()> selectAll;
};

// True when `event` was Copy or Select All, and was done.
bool handleKey(QKeyEvent* event, const Actions& actions);
// The menu with "Copy" (while something is selected) and "Select All".
void showMenu(QWidget* owner, QContextMenuEvent* event, const Actions& actions);
// Whether losing the focus this way ends the selection (a context menu or
// another window does not).
bool endsSelection(const QFocusEvent* event);
// The word around `offset` of `text`, as [start, end); empty when none.
std::pair<int, int> wordAt(const QString& text, int offset);
// The background of selected text.
QColor highlight(const QWidget* widget);

} // namespace kestro::TextSelection
