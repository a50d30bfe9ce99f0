// The main of every test program: the application object its folder needs
// (KESTRO_TEST_APP: 0 a QCoreApplication, 1 a QGuiApplication, 2 a
// QApplication; headless unless the test runs under a virtual X server),
// then GoogleTest.
#if KESTRO_TEST_APP == 2
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // The web engine will not start as root with its sandbox on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if KESTRO_TEST_APP == 2
    // The web engine shares its GL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
#elif KESTRO_TEST_APP == 1
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
