#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QUrl>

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

// A left-button gesture over text with links: a press, then either a drag
// that selects (once past the drag distance) or a release on the link that
// was pressed, which is a click on it.
class Gesture {
public:
    // The button went down at `at`, over `link` (empty when none).
    void press(QPointF at, QUrl link);
    // Whether a move to `to` with the button held selects.
    bool drags(QPointF to);
    // A double click selected a word: the release is no click.
    void selectWord() { m_selecting = true; }
    // The button came up over `link`: the link clicked, or empty.
    QUrl release(const QUrl& link);

private:
    QPointF m_pressedAt;
    QUrl m_pressedLink;
    bool m_selecting = false;
};

} // namespace kestro::TextSelection
