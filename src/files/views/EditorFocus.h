#pragma once

class QWidget;

namespace kestro {

// The editor text view that most recently took the keyboard focus, held
// weakly: the console gives the focus back to it when it hides.
namespace EditorFocus {

// Called by the editor's text view each time it takes the focus.
void setLastTextView(QWidget* view);
// None once that view is gone.
QWidget* lastTextView();

} // namespace EditorFocus
} // namespace kestro
