#include "platform/WindowComposition.h"

#include "platform/SharedGLContext.h"
#include "platform/X11Desktop.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

namespace kestro::WindowComposition {

namespace {

bool isSet(const char* variable) {
    const QByteArray value = qgetenv(variable).trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false" && value != "no" && value != "n";
}

// Qt Quick's software renderer, which draws the web views, asked for by the
// user: QT_QUICK_BACKEND, or the older QMLSCENE_DEVICE, naming it.
bool softwareSceneAskedFor() {
    QByteArray backend = qgetenv("QT_QUICK_BACKEND").trimmed().toLower();
    if (backend.isEmpty())
        backend = qgetenv("QMLSCENE_DEVICE").trimmed().toLower();
    return backend == "software" || backend == "softwarecontext";
}

// Whether the windowing platform composes widget windows through OpenGL at
// all. The X11, Wayland and EGL platforms do; the offscreen one (tests, the
// command line's headless start) and the other framebuffer ones draw every
// window in memory and refuse OpenGL widgets, even where a display would
// give them a context.
bool platformComposesThroughOpenGL() {
    const QString name = QGuiApplication::platformName();
    return name == u"xcb" || name.startsWith(u"wayland") || name.startsWith(u"eglfs");
}

} // namespace

bool usesOpenGL() {
    // OpenGL in software (no direct rendering) composes on the processor all
    // the same, after loading a driver and making a context before the
    // window's first frame, and is where contexts have failed to be made
    // current mid-session: the software renderer does the same work without
    // either. The question loads no driver. LIBGL_ALWAYS_SOFTWARE is Mesa's
    // switch to draw in software whatever the hardware.
    static const bool openGL = platformComposesThroughOpenGL() && !softwareSceneAskedFor()
        && !isSet("LIBGL_ALWAYS_SOFTWARE") && X11Desktop::offersDirectRendering() && SharedGLContext::isUsable();
    return openGL;
}

} // namespace kestro::WindowComposition
