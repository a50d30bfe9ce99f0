/*
 * Connects the menu bar's controller and panel to the application's services. live() fills the
 * controller's environment with callbacks, most of which lead to one panel model shared by the
 * process. The model in turn acts on the workspace, the projects library and the attention list.
 */
#include "app/shell/MenuBarWiring.h"

#include "app/Workspace.h"
#include "app/shell/AttentionWiring.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ShellViews.h"
#include "attention/ClaudeAttention.h"
#include "menubar/MenuBarModel.h"
#include "menubar/views/MenuBarPanel.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/SpaceApps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace kestro::MenuBarWiring {

namespace {

// The panel's model over the application's services; one for the process.
MenuBarModel& panelModel(Workspace& workspace, const std::function<void()>& quit) {
    // Built on the first call only: later calls get the same model, and their `workspace` and
    // `quit` are not used. The first workspace must therefore outlive the model.
    static MenuBarModel* model = [&] {
        MenuBarModel::Environment e;
        e.openFolder = [&workspace](const QString& folder) { workspace.openFolder(folder); };
        e.reveal = [&workspace](const ClaudeAttention::Item& item) {
            ClaudeAttention::shared().reveal(item, AttentionWiring::revealHost(workspace));
        };
        e.createProject = [&workspace](const QString& parent) { return workspace.createProject(parent); };
        // The name prompt comes up over the window that is in front.
        e.activate = [] {
            // Null when no window of this application is active; then nothing is raised.
            if (QWidget* window = QApplication::activeWindow())
                window->raise();
        };
        e.quit = quit;
        e.alert = [](const QString& message, const QString& informative) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestro"), message, QMessageBox::Ok);
            // Keeps a message that contains tags from being shown as rich text.
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(informative);
            // Blocks the caller until the box is closed, while events go on being handled.
            box.exec();
        };
        auto* made = new MenuBarModel(liveProjectsLibrary(), ClaudeAttention::shared(), std::move(e));
        // The application object deletes the model, so callers must not.
        made->setParent(qApp);
        return made;
    }();
    return *model;
}

} // namespace

MenuBarController::Environment live(Workspace& workspace, std::function<void()> quit) {
    MenuBarController::Environment e;
    e.isFolderApp = SpaceApps::isFolderApp();
    // A folder app gets an environment with only this flag set, and the model is not created on
    // its account.
    if (e.isFolderApp)
        return e;
    MenuBarModel& model = panelModel(workspace, quit);
    e.attention = &ClaudeAttention::shared();
    e.library = &liveProjectsLibrary();
    e.showMainWindow = [] { MainWindow::showMain(); };
    e.quit = quit;
    e.newProject = [&model] { model.newProject(); };
    // The panel refers to the shared model, so a panel made again shows the same state.
    e.makeContent = [&model](QWidget* parent, std::function<void(int)> onHeight) {
        return new MenuBarPanel(model, std::move(onHeight), parent);
    };
    e.prepareForOpen = [&model] { model.prepareForOpen(); };
    e.handleKey = [&model](QKeyEvent& key) { return model.handleKey(key); };
    // Runs the other way: the caller supplies these two actions, and the model keeps them for its
    // own use.
    e.installActions = [&model](std::function<void()> close, std::function<void()> showHome) {
        model.close = std::move(close);
        model.showHome = std::move(showHome);
    };
    return e;
}

} // namespace kestro::MenuBarWiring
