#pragma once

#include "app/FocusAreaKind.h"
#include "app/WorkspaceTab.h"

#include <QList>
#include <QUuid>

#include <optional>

class QWidget;

namespace kestro {

// Which part of the active window holds the keyboard focus. The views that
// count are recognised by their class: terminal views and the chat composer
// are the console, web views and the editor's text view the document area,
// item views (the sidebar's lists) the sidebar; any text field being edited
// is the document area. An editor text view names its document in its
// "kestroDocumentID" property.
namespace FocusArea {

std::optional<Area> current();
// The tab whose view holds the focus, among `tabs`.
std::optional<QUuid> focusedTabID(const QList<WorkspaceTab>& tabs);

// A click on a sidebar row leaves no widget of its window focused, and the
// focus counts as being in the sidebar until a widget of that window holds
// it again.
void noteSidebarClick(QWidget* window);
bool isSidebarClicked(const QWidget* window);

} // namespace FocusArea
} // namespace kestro
