#include "browser/views/WebComposition.h"

#include "platform/WindowComposition.h"

#include <QOpenGLWidget>
#include <QWidget>

namespace kestro::WebComposition {

void prepareWindow(QWidget* window) {
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created)
        || !WindowComposition::usesOpenGL())
        return;
    // A window is made for OpenGL composition when, as it is created, it
    // holds a widget drawn through it; an empty one that never shows will
    // do. The web views bring Qt Quick, a far larger library, only with the
    // first of them.
    auto* marker = new QOpenGLWidget(window);
    marker->setObjectName(QStringLiteral("webCompositionMarker"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setFocusPolicy(Qt::NoFocus);
    marker->resize(0, 0);
    marker->hide();
}

} // namespace kestro::WebComposition
