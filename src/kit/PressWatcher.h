#pragma once

#include <Qt>

#include <functional>

class QWidget;

namespace kestro {

// Calls `onPress` for each press of one of `buttons` inside `view` (on the
// view or on any widget in it, also one added later), before the widget
// under the pointer handles it, and without taking it from that widget. A
// press in a window of its own that the view opened (a menu, a popup) is
// not inside. One call per press, however far up the press is offered.
// The watch ends with the view.
void watchPresses(QWidget* view, Qt::MouseButtons buttons, std::function<void()> onPress);

} // namespace kestro
