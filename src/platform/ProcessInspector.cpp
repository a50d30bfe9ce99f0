#include "platform/ProcessInspector.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kestro::ProcessInspector {

namespace {

QString procPath(pid_t pid, const char* entry) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

QByteArray readSmallFile(const char* path) {
    // Not through RegularFile: the files of /proc, never a FIFO.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 65536)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// The numeric entries of a /proc folder.
QList<pid_t> numericEntries(const char* folder) {
    QList<pid_t> ids;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return ids;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0 && id <= INT_MAX)
            ids.append(static_cast<pid_t>(id));
    }
    ::closedir(dir);
    return ids;
}

// The fields of /proc/PID/stat after the name: "pid (comm) state ppid
// pgrp ...". The name may hold spaces and parentheses, so parsing starts
// after its last ')'.
QList<QByteArray> statFields(pid_t pid) {
    const QByteArray stat = readSmallFile(procPath(pid, "stat").toLatin1().constData());
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

std::optional<pid_t> statNumber(pid_t pid, qsizetype field) {
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const int number = fields.value(field).toInt(&ok);
    return ok ? std::optional<pid_t>(number) : std::nullopt;
}

std::optional<pid_t> parentOf(pid_t pid) { return statNumber(pid, 1); }

// The kernel's own list of children, per thread of the process; none when
// the kernel keeps no such list.
std::optional<QList<pid_t>> childrenFromTaskLists(pid_t pid) {
    const QByteArray tasks = QStringLiteral("/proc/%1/task").arg(pid).toLatin1();
    const QList<pid_t> threads = numericEntries(tasks.constData());
    if (threads.isEmpty() || ::access((tasks + '/' + QByteArray::number(threads.first()) + "/children").constData(), R_OK) != 0)
        return std::nullopt;
    QList<pid_t> children;
    for (const pid_t thread : threads) {
        const QByteArray list = readSmallFile((tasks + '/' + QByteArray::number(thread) + "/children").constData());
        for (const QByteArray& item : list.simplified().split(' ')) {
            const int child = item.toInt();
            if (child > 0)
                children.append(child);
        }
    }
    return children;
}

} // namespace

namespace {

QList<pid_t> sortedAndCapped(QList<pid_t> children) {
    std::sort(children.begin(), children.end());
    if (children.size() > maxChildren)
        children.resize(maxChildren);
    return children;
}

} // namespace

QList<pid_t> allPIDs() { return numericEntries("/proc"); }

QList<pid_t> childPIDs(pid_t pid) {
    if (pid < 0)
        return {};
    if (const auto listed = childrenFromTaskLists(pid))
        return sortedAndCapped(*listed);
    return childPIDsByScan(pid);
}

QList<pid_t> childPIDsByScan(pid_t pid) {
    if (pid < 0)
        return {};
    QList<pid_t> children;
    for (const pid_t candidate : allPIDs()) {
        if (parentOf(candidate) == pid)
            children.append(candidate);
    }
    return sortedAndCapped(children);
}

std::optional<QString> name(pid_t pid) {
    if (pid < 1)
        return std::nullopt;
    QByteArray bytes = readSmallFile(procPath(pid, "comm").toLatin1().constData()).left(256);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QByteArray> waitChannel(pid_t pid) {
    // "0" where it is not told.
    QByteArray where = readSmallFile(procPath(pid, "wchan").toLatin1().constData()).trimmed();
    if (where.isEmpty() || where == "0")
        return std::nullopt;
    if (const qsizetype dot = where.indexOf('.'); dot > 0)
        where.truncate(dot); // "poll_schedule_timeout.constprop.0"
    return where;
}

std::optional<bool> waitsForInput(pid_t pid) {
    const QList<QByteArray> fields = pid > 0 ? statFields(pid) : QList<QByteArray>();
    if (fields.isEmpty())
        return std::nullopt;
    if (fields.first() != "S")
        return false;
    const std::optional<QByteArray> where = waitChannel(pid);
    if (!where)
        return std::nullopt;
    static const QList<QByteArray> waits{"wait_woken", "n_tty_read", "poll_schedule_timeout", "do_select",
                                         "do_sys_poll", "ep_poll",    "do_epoll_wait"};
    return waits.contains(*where);
}

std::optional<bool> groupWaitsForInput(pid_t group) {
    // A shell without job control runs what it starts in its own group.
    std::optional<bool> waits;
    QList<pid_t> level{group};
    for (int depth = 0; depth < 4 && !level.isEmpty(); ++depth) {
        QList<pid_t> next;
        for (const pid_t pid : level) {
            if (statNumber(pid, 2) != group)
                continue;
            const std::optional<bool> one = waitsForInput(pid);
            if (one == true)
                return true;
            if (one)
                waits = false;
            next += childPIDs(pid);
        }
        level = next;
    }
    return waits;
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
