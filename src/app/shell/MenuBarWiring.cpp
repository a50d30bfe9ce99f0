#include "app/shell/MenuBarWiring.h"

#include "app/Workspace.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ShellViews.h"
#include "attention/ClaudeAttention.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/SpaceApps.h"

#include <QKeyEvent>

#include <memory>

namespace kestro::MenuBarWiring {

MenuBarController::Environment live(Workspace& workspace, std::function<void()> quit) {
    MenuBarController::Environment e;
    e.isFolderApp = SpaceApps::isFolderApp();
    if (e.isFolderApp)
        return e;
    e.attention = &ClaudeAttention::shared();
    e.library = &liveProjectsLibrary();
    e.showMainWindow = [] { MainWindow::showMain(); };
    e.quit = quit;
    e.newProject = [&workspace] {
        if (workspace.createProject(ProjectsLibrary::currentRoot()))
            liveProjectsLibrary().reload();
    };
    // The panel's own keys: Escape closes it, Ctrl+Q closes it and quits.
    auto close = std::make_shared<std::function<void()>>();
    e.installActions = [close](std::function<void()> closePanel, std::function<void()>) {
        *close = std::move(closePanel);
    };
    e.handleKey = [close, quit](QKeyEvent& key) {
        const auto modifiers = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Q) {
            if (*close)
                (*close)();
            quit();
            return true;
        }
        if (modifiers == Qt::NoModifier && key.key() == Qt::Key_Escape) {
            if (*close)
                (*close)();
            return true;
        }
        return false;
    };
    return e;
}

} // namespace kestro::MenuBarWiring
