#include "menubar/LoginItem.h"

#include "platform/AtomicFile.h"
#include "platform/DesktopEntry.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestro::LoginItem {

namespace {

constexpr char kLoginVariable[] = "KESTRO_LAUNCHED_AT_LOGIN=1";

// The program an Exec line runs, past an `env` and its assignments.
QString programOf(const QStringList& arguments) {
    qsizetype i = 0;
    if (i < arguments.size() && QFileInfo(arguments[i]).fileName() == QLatin1String("env")) {
        ++i;
        while (i < arguments.size() && arguments[i].contains(u'=') && !arguments[i].startsWith(u'/'))
            ++i;
    }
    return i < arguments.size() ? arguments[i] : QString();
}

bool isRunnable(const QString& program) {
    if (program.isEmpty())
        return false;
    if (!program.contains(u'/'))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString entryPath() {
    return Paths::configHome() + QStringLiteral("/autostart/") + QStringLiteral(KESTRO_BUNDLE_ID)
           + QStringLiteral(".desktop");
}

QByteArray entryText(const QString& executable) {
    DesktopEntry::Entry entry;
    entry.name = QStringLiteral("Kestro");
    entry.comment = QStringLiteral("Workspaces for Claude Code");
    entry.icon = QStringLiteral(KESTRO_BUNDLE_ID);
    entry.arguments = {QStringLiteral("env"), QLatin1String(kLoginVariable), executable};
    return DesktopEntry::render(entry);
}

LoginItemStatus status(const QString& path) {
    if (!QFileInfo::exists(path))
        return LoginItemStatus::NotRegistered;
    const auto values = DesktopEntry::readMainGroup(path);
    if (!values)
        return LoginItemStatus::NotFound;
    if (values->value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return LoginItemStatus::NotRegistered;
    const QString program = programOf(DesktopEntry::execArguments(values->value(QStringLiteral("Exec"))));
    return isRunnable(program) ? LoginItemStatus::Enabled : LoginItemStatus::NotFound;
}

Status enable(const QString& executable, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Status::failure(QStringLiteral("The folder %1 could not be made.").arg(folder));
    return AtomicFile::write(path, entryText(executable), 0644);
}

Status disable(const QString& path) {
    QFile file(path);
    if (!file.exists() || file.remove())
        return {};
    return Status::failure(file.errorString());
}

} // namespace kestro::LoginItem
