#include "console/ProcessInspector.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace kestro::ProcessInspector {

namespace {

QString procPath(pid_t pid, const char* entry) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// The parent id out of /proc/PID/stat: "pid (comm) state ppid ...". The name
// may hold spaces and parentheses, so parsing starts after its last ')'.
std::optional<pid_t> parentOf(const QString& statPath) {
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int parent = fields.at(1).toInt(&ok);
    return ok ? std::optional<pid_t>(parent) : std::nullopt;
}

} // namespace

QList<pid_t> childPIDs(pid_t pid) {
    QList<pid_t> children;
    if (pid < 0)
        return children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int candidate = entry.toInt(&numeric);
        if (!numeric || candidate < 1)
            continue;
        if (parentOf(procPath(candidate, "stat")) == pid)
            children.append(candidate);
    }
    std::sort(children.begin(), children.end());
    if (children.size() > maxChildren)
        children.resize(maxChildren);
    return children;
}

std::optional<QString> name(pid_t pid) {
    if (pid < 1)
        return std::nullopt;
    QFile file(procPath(pid, "comm"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(256);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

QStringList childNames(pid_t pid) {
    QStringList names;
    for (const pid_t child : childPIDs(pid)) {
        if (const auto n = name(child))
            names.append(*n);
    }
    return names;
}

std::optional<QString> currentDirectory(pid_t pid) {
    if (pid < 1)
        return std::nullopt;
    const QByteArray link = QFile::encodeName(procPath(pid, "cwd"));
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length < 1 || length >= static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, length));
}

} // namespace kestro::ProcessInspector
