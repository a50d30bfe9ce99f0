#include "browser/WebEngineStart.h"

#include "platform/SharedGLContext.h"
#include "platform/WindowComposition.h"

#include <QList>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace kestro::WebEngineStart {

namespace {
// The engine reads its switches from this variable once, as it starts.
const char kEngineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const char kProcessPerSite[] = "--process-per-site";
bool g_engineReadied = false;
} // namespace

QByteArray withProcessFlags(const QByteArray& flags) {
    const QList<QByteArray> given = flags.simplified().split(' ');
    if (given.contains(kProcessPerSite))
        return flags;
    const QByteArray trimmed = flags.trimmed();
    return trimmed.isEmpty() ? QByteArray(kProcessPerSite) : trimmed + ' ' + kProcessPerSite;
}

void ensure() {
    if (g_engineReadied)
        return;
    g_engineReadied = true;
    // The web views draw through Qt Quick: without OpenGL for their windows,
    // in software.
    if (!WindowComposition::usesOpenGL())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    SharedGLContext::ensure();
    qputenv(kEngineFlagsVariable, withProcessFlags(qgetenv(kEngineFlagsVariable)));
}

} // namespace kestro::WebEngineStart
