/*
 * Decides whether a run starts with its window hidden and how a second start brings it back. A
 * folder app skips the hiding and only has its window shown.
 */
#include "app/shell/MenuBarController.h"

#include "app/shell/MainWindow.h"
#include "spaces/SpaceApps.h"

#include <QByteArray>

namespace kestro {

std::function<void()> MenuBarController::openWindow;

MenuBarController& MenuBarController::shared() {
    static MenuBarController controller;
    return controller;
}

bool MenuBarController::launchedAsLoginItem() {
    // Kept in a static because the variable is removed after reading: a second read would find
    // nothing.
    static const bool atLogin = [] {
        const bool set = qgetenv("KESTRO_LAUNCHED_AT_LOGIN") == "1";
        qunsetenv("KESTRO_LAUNCHED_AT_LOGIN");
        return set;
    }();
    return atLogin;
}

void MenuBarController::install(bool startHidden) {
    if (m_installed || SpaceApps::isFolderApp())
        return;
    m_installed = true;
    // Hides only a window that is already open, so install() has to come after it.
    if (startHidden)
        if (MainWindow* window = MainWindow::current())
            window->hide();
}

bool MenuBarController::handleReopen() {
    if (SpaceApps::isFolderApp()) {
        MainWindow::showMain();
        return true;
    }
    showHome();
    return false;
}

void MenuBarController::showHome() {
    MainWindow* window = MainWindow::showMain();
    // Clears the minimized bit alone, so a maximized window stays maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

} // namespace kestro
