#include "platform/Paths.h"

#include <QDir>

#include <sys/stat.h>

namespace kestro::Paths {

namespace {
QString absoluteEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}
} // namespace

QString home() {
    const QString h = absoluteEnv("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

QString withTilde(const QString& path) {
    QString h = home();
    while (h.size() > 1 && h.endsWith(u'/'))
        h.chop(1);
    if (h.isEmpty() || h == QLatin1StringView("/"))
        return path;
    if (path == h)
        return QStringLiteral("~");
    if (path.startsWith(h) && path.at(h.size()) == u'/')
        return u'~' + path.mid(h.size());
    return path;
}

QString dataHome() {
    const QString d = absoluteEnv("XDG_DATA_HOME");
    return d.isEmpty() ? home() + QStringLiteral("/.local/share") : d;
}

QString configHome() {
    const QString d = absoluteEnv("XDG_CONFIG_HOME");
    return d.isEmpty() ? home() + QStringLiteral("/.config") : d;
}

QString supportFolder() { return dataHome() + QStringLiteral("/kestro"); }
QString spaceAppsFolder() { return supportFolder() + QStringLiteral("/Applications"); }
QString terminalLayoutFolder() { return supportFolder() + QStringLiteral("/Terminals"); }
QString controlFolder() { return supportFolder() + QStringLiteral("/control"); }
QString appGroupContainer() { return supportFolder() + QStringLiteral("/group"); }
QString defaultsFolder() { return configHome() + QStringLiteral("/kestro"); }

QString runtimeFolder() {
    const QString runtime = absoluteEnv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? supportFolder() + QStringLiteral("/run") : runtime + QStringLiteral("/kestro");
}

QString standardized(const QString& path) {
    if (path.isEmpty())
        return QDir::cleanPath(QDir::currentPath());
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

bool ensureFolder(const QString& path, unsigned mode) {
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), mode);
    return true;
}

} // namespace kestro::Paths
