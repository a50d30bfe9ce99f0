#include "app/shell/MainWindow.h"

#include "app/Workspace.h"
#include "app/shell/ConsoleArrangement.h"
#include "spaces/SpaceApps.h"

#include <QCloseEvent>
#include <QPointer>

namespace kestro {

namespace {
QPointer<MainWindow> g_main;
std::function<bool()> g_closeGuard;
} // namespace

void MainWindow::setCloseGuard(std::function<bool()> guard) { g_closeGuard = std::move(guard); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (g_closeGuard && !g_closeGuard()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Kestro"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setCentralWidget(ConsoleArrangement::make(Workspace::shared(), SpaceApps::isFolderApp(), this));
}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::current() { return g_main.data(); }

MainWindow* MainWindow::showMain() {
    if (!g_main) {
        g_main = new MainWindow();
        g_main->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_main->show();
    g_main->raise();
    g_main->activateWindow();
    return g_main.data();
}

} // namespace kestro
