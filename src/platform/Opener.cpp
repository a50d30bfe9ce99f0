/*
 * Starts xdg-open from one of three fixed paths, without consulting PATH, and passes the target as
 * a single argument that no shell splits or expands.
 */
#include "platform/Opener.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QProcess>

namespace kestro::Opener {

namespace {

QString xdgOpen() {
    for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
        if (QFileInfo(QString::fromLatin1(candidate)).isExecutable())
            return QString::fromLatin1(candidate);
    return {};
}

} // namespace

bool open(const QString& target) {
    if (target.isEmpty())
        return false;
    const QString program = xdgOpen();
    if (program.isEmpty() || !QProcess::startDetached(program, {target})) {
        qCWarning(lcPlatform) << "could not hand to the default application:" << target;
        return false;
    }
    // This reports only that xdg-open started; whether it then found an application for the target
    // is not known here.
    return true;
}

Function standard() {
    return [](const QString& target) { open(target); };
}

} // namespace kestro::Opener
