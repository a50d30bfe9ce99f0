#include "app/shell/ShellViews.h"

#include "app/Workspace.h"
#include "app/shell/ActiveDocumentView.h"
#include "app/shell/Placeholders.h"
#include "console/views/TerminalPanelView.h"

#include <QLabel>

namespace kestro {

namespace {

// A plain, named box for a view that is not built yet.
QWidget* standIn(const QString& name, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    label->setAccessibleName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

} // namespace

RootView::Views liveShellViews(Workspace& workspace) {
    RootView::Views views;
    views.projectsHome = [&workspace](QWidget* parent) { return new ProjectsHome(workspace, parent); };
    views.sidebar = [](QWidget* parent) { return standIn(QStringLiteral("Sidebar"), parent); };
    views.detail.editorArea = [&workspace](QWidget* parent) { return new ActiveDocumentView(workspace, parent); };
    views.detail.folderOverview = [&workspace](QWidget* parent) { return new FolderOverview(workspace, parent); };
    views.detail.welcome = [&workspace](QWidget* parent) { return new WelcomeView(workspace, parent); };
    views.detail.console = [&workspace](QWidget* parent) { return new TerminalPanelView(workspace.terminal(), parent); };
    return views;
}

} // namespace kestro
