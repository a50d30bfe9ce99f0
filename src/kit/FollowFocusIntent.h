#pragma once

class QWidget;

namespace kestro {

class FocusIntent;

// Lets `view` carry out `intent` for as long as both live: the view takes
// the keyboard focus (its window's focus widget) when the intent is
// stated while the view is shown in a window, or else when the view is
// next shown; the intent is cleared then.
void followFocusIntent(QWidget* view, FocusIntent& intent);

} // namespace kestro
