#include "platform/SharedGLContext.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <utility>

// Qt's own setter of the shared context; it has no public form.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace kestro::SharedGLContext {

namespace {
// The unmade context reserve() handed to Qt; none when Qt made its own.
QOpenGLContext* reserved = nullptr;
} // namespace

void reserve() {
    if (qt_gl_global_share_context())
        return;
    // Kept for the life of the process, as Qt keeps its own.
    reserved = new QOpenGLContext;
    qt_gl_set_global_share_context(reserved);
}

void ensure() {
    // A context Qt or the engine made is theirs; only the reserved one is
    // made here, once.
    QOpenGLContext* shared = std::exchange(reserved, nullptr);
    if (!shared || shared != qt_gl_global_share_context() || shared->isValid()
        || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Made before the screens existed, it knows none yet.
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    if (!shared->create())
        qCWarning(lcBrowser) << "could not make the shared OpenGL context; pages are drawn without it";
}

bool isMade() {
    const QOpenGLContext* shared = qt_gl_global_share_context();
    return shared && shared->isValid();
}

bool isUsable() {
    static const bool usable = [] {
        ensure();
        QOpenGLContext* shared = qt_gl_global_share_context();
        if (!shared || !shared->isValid())
            return false;
        QOffscreenSurface surface(shared->screen());
        surface.setFormat(shared->format());
        surface.create();
        if (!surface.isValid() || !shared->makeCurrent(&surface)) {
            qCWarning(lcBrowser) << "OpenGL does not work here; web pages are drawn without it";
            return false;
        }
        shared->doneCurrent();
        return true;
    }();
    return usable;
}

} // namespace kestro::SharedGLContext
