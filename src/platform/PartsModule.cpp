/*
 * Loads a module from the executable's own folder and checks that loading it has installed its
 * parts.
 */
#include "platform/PartsModule.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <dlfcn.h>

namespace kestro::PartsModule {

QString path(const char* fileName) {
    // The link names the file that runs, whatever the first argument says.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(executable).absolutePath() + QLatin1Char('/') + QLatin1String(fileName);
}

void load(const char* fileName, const char* what, bool (*installed)()) {
    static std::mutex loading;
    const std::lock_guard lock(loading);
    // Tested under the lock, so that a thread that waited for another's load finds the parts
    // there.
    if (installed())
        return;
    const QByteArray file = QFile::encodeName(path(fileName));
    if (!::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL))
        qFatal("Kestro: could not load %s: %s", what, ::dlerror());
    // The module's static initialisers have run once dlopen returns, so parts still absent now
    // will not come.
    if (!installed())
        qFatal("Kestro: %s holds no %s", file.constData(), what);
}

} // namespace kestro::PartsModule
