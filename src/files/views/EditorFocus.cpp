#include "files/views/EditorFocus.h"

#include <QPointer>
#include <QWidget>

namespace kestro::EditorFocus {

namespace {
QPointer<QWidget>& last() {
    static QPointer<QWidget> view;
    return view;
}
} // namespace

void setLastTextView(QWidget* view) { last() = view; }
QWidget* lastTextView() { return last(); }

} // namespace kestro::EditorFocus
