/*
 * Creates the one main window on demand and brings it forward on later calls; for now it holds
 * only a centred label.
 */
#include "app/MainWindow.h"

#include <QLabel>
#include <QPointer>

namespace kestro {

namespace {
// A QPointer turns null when the window is destroyed, so after a close showMain builds a new one
// and current() returns null until then.
QPointer<MainWindow> g_main;
}

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Kestro"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    auto* placeholder = new QLabel(QStringLiteral("Kestro"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setTextFormat(Qt::PlainText);
    setCentralWidget(placeholder);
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
