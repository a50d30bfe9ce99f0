/*
 * Sets up the Qt application, shows the main window and runs the event loop until the application
 * quits, returning its exit status. The context-sharing attribute has to be set before the
 * QApplication is constructed.
 */
#include "app/KestroApp.h"

#include "app/MainWindow.h"
#include "app/ProcessLimits.h"
#include "platform/Bundle.h"

#include <QApplication>

namespace kestro::KestroApp {

int run(int& argc, char** argv) {
    // The web engine shares its GL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt keeps the reference to argc, so the caller's variable must outlive `app`.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("quillmoor.com"));
    const QString identifier = Bundle::main().identifier();
    QGuiApplication::setDesktopFileName(identifier.isEmpty() ? QStringLiteral(KESTRO_BUNDLE_ID) : identifier);

    ProcessLimits::raiseOpenFileLimit();

    MainWindow::showMain();
    return app.exec();
}

} // namespace kestro::KestroApp
