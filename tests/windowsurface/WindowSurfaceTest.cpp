// The project window as web views come into it: Qt draws a web view through
// OpenGL, and a window not made for that is destroyed and made again when
// the first one arrives (the desktop sees the window vanish). The window is
// made for it before it shows, and where OpenGL cannot be had the views draw
// without it: the window keeps its native window and keeps painting.
#include "app/shell/MainWindow.h"
#include "browser/BrowserTab.h"
#include "browser/WebTab.h"
#include "browser/views/BrowserScreen.h"
#include "platform/WindowComposition.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

namespace kestro {
namespace {

constexpr int kLong = 60000;
const QColor kPageColour(0x20, 0xa0, 0x60);

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Whether the window, as the screen shows it, holds the page's colour in
// the middle of the view.
bool showsPage(QWidget* window, QWidget* view) {
    const QPoint centre = view->mapTo(window, view->rect().center());
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    return !shot.isNull() && shot.rect().contains(centre) && QColor(shot.pixel(centre)) == kPageColour;
}

TEST(WindowSurface, TheFirstWebViewKeepsTheWindowAndItPaints) {
    // Asked for by the environment, or found by trying.
    const bool withoutGL = qEnvironmentVariable("QT_XCB_GL_INTEGRATION") == QLatin1String("none");
    if (withoutGL) {
        EXPECT_FALSE(WindowComposition::usesOpenGL());
    }

    QPointer<MainWindow> window = MainWindow::showMain();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitExposed(window));
    const WId before = window->winId();
    const QWindow* handle = window->windowHandle();
    QSignalSpy destroyed(window->windowHandle(), &QObject::destroyed);

    WebTab tab;
    auto* screen = new BrowserScreen(tab);
    window->setCentralWidget(screen);
    QSignalSpy loaded(tab.webView(), &QWebEnginePage::loadFinished);
    tab.load(QUrl(QStringLiteral("data:text/html,<body style='margin:0;background:rgb(%1,%2,%3)'></body>")
                      .arg(kPageColour.red())
                      .arg(kPageColour.green())
                      .arg(kPageColour.blue())));
    ASSERT_TRUE(test::waitFor([&] { return !loaded.isEmpty(); }, kLong));
    EXPECT_TRUE(loaded.first().first().toBool());
    QTest::qWait(0);

    EXPECT_EQ(window->winId(), before) << "the window was made again for the web view";
    EXPECT_EQ(window->windowHandle(), handle);
    EXPECT_TRUE(destroyed.isEmpty());
    EXPECT_EQ(window->windowHandle()->surfaceType() == QSurface::OpenGLSurface, WindowComposition::usesOpenGL());

    // The page shows in the window, as the screen has it.
    if (onX11()) {
        EXPECT_TRUE(test::waitFor([&] { return showsPage(window, screen->webView()); }, kLong))
            << "the window does not show the page";
    }
    delete window;
}

} // namespace
} // namespace kestro
