#include "browser/views/WebComposition.h"

#include "platform/Log.h"
#include "platform/SharedGLContext.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWidget>

namespace kestro::WebComposition {

bool usesOpenGL() {
    static const bool openGL = [] {
        // Asked for by the user (QT_QUICK_BACKEND=software and the like).
        if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software)
            return false;
        if (SharedGLContext::isUsable())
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
