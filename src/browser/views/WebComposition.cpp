#include "browser/views/WebComposition.h"

#include "platform/Log.h"
#include "platform/SharedGLContext.h"
#include "platform/X11Desktop.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWidget>

namespace kestro::WebComposition {

namespace {
// Mesa's switch to draw in software whatever the hardware.
bool softwareGLAskedFor() {
    const QByteArray value = qgetenv("LIBGL_ALWAYS_SOFTWARE").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false" && value != "no" && value != "n";
}
} // namespace

bool usesOpenGL() {
    static const bool openGL = [] {
        // Asked for by the user (QT_QUICK_BACKEND=software and the like).
        if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software)
            return false;
        // OpenGL in software (no direct rendering) composes on the processor
        // all the same, after loading a driver and making a context before
        // the window's first frame, and is where contexts have failed to be
        // made current mid-session: the software renderer does the same work
        // without either. The question loads no driver.
        if (!softwareGLAskedFor() && X11Desktop::offersDirectRendering() && SharedGLContext::isUsable())
            return true;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return false;
    }();
    return openGL;
}

void prepareWindow(QWidget* window) {
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created) || !usesOpenGL())
        return;
    // A window is made for OpenGL composition when, as it is created, it
    // holds a widget drawn through it; an empty one that never shows will do.
    auto* marker = new QQuickWidget(window);
    marker->setObjectName(QStringLiteral("webCompositionMarker"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setFocusPolicy(Qt::NoFocus);
    marker->resize(0, 0);
    marker->hide();
}

} // namespace kestro::WebComposition
