#include "browser/WebParts.h"

#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <dlfcn.h>

namespace kestro {

namespace {
WebParts* g_parts = nullptr;
} // namespace

WebParts* WebParts::loaded() { return g_parts; }

void WebParts::install(WebParts* parts) { g_parts = parts; }

QString WebParts::modulePath() {
    // The link names the file that runs, whatever the first argument says.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(executable).absolutePath() + QLatin1Char('/') + QLatin1String(kWebPartsModule);
}

WebParts& WebParts::get() {
    if (g_parts)
        return *g_parts;
    const QByteArray path = QFile::encodeName(modulePath());
    // Every symbol bound now: a module that does not fit the executable
    // fails here, at a known point, rather than at some later call. The
    // module installs its parts as it loads.
    if (!::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL))
        qFatal("Kestro: could not load the web engine's parts: %s", ::dlerror());
    if (!g_parts)
        qFatal("Kestro: %s holds no web engine parts", path.constData());
    return *g_parts;
}

bool WebParts::isWebView(const QObject* object) { return object && object->inherits("QWebEngineView"); }

} // namespace kestro
