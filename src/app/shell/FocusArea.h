#pragma once

#include "app/FocusAreaKind.h"
#include "app/WorkspaceTab.h"

#include <QList>
#include <QUuid>

#include <optional>

class QWidget;

namespace kestro {

class EditorDocument;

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
// The editor text view that shows `document`, in any window.
QWidget* textView(const EditorDocument* document);
// Gives the tab's view (its page, or its document's text view) the focus.
void focusTabView(const WorkspaceTab& tab);

// Set by a click on a sidebar row (which leaves no widget focused), cleared
// as soon as a widget holds the focus.
extern bool sidebarClicked;

} // namespace FocusArea
} // namespace kestro
