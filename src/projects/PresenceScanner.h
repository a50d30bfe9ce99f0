#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kestro {

// What runs inside one project folder: the Claude agents working there and
// the TCP ports that processes working there listen on.
struct ProjectPresence {
    qint64 claudes = 0;
    // Ascending, without duplicates.
    QList<qint64> ports;

    bool operator==(const ProjectPresence&) const = default;
};

// Finds, for a list of project folders, the Claude processes and listening
// TCP ports whose process works in each folder or below it. A scan blocks
// (it reads every process's entries and may run a child program), so it is
// run off the main thread; it keeps nothing between calls and touches no
// shared state, so scans may run on several threads at once.
namespace PresenceScanner {

// One pair of the port listing: a process and a port it listens on.
struct ListingPair {
    qint32 pid = 0;
    qint64 port = 0;
    bool operator==(const ListingPair&) const = default;
};

struct Options {
    // Whether the listening sockets are asked of the kernel over netlink;
    // when it does not answer, they are read from its tables of TCP sockets,
    // and when none of those can be read either, from the listing program.
    bool askKernel = true;
    QStringList socketTables{QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")};
    QString listingProgram = QStringLiteral("/usr/bin/lsof");
    // The listing program is killed when it runs longer.
    int listingTimeoutMs = 5000;
    // The whole scan gives up after this long and returns what it found.
    int deadlineMs = 8000;
};

// The process names that count as a Claude agent (whole name, exact case).
bool isClaudeName(const QString& name);

// The pairs of a port listing in field mode ("p" + process id lines and
// "n" + address lines), in the listing's order; duplicates stay.
QList<ListingPair> parseLsof(const QString& text);

// The presence of each project that has a Claude process or a listening
// port, keyed by the path as given. A process belongs to the first project
// (in the given order) whose folder it works in or below; a project reached
// through a symbolic link matches by its real path too.
QMap<QString, ProjectPresence> scan(const QStringList& projects, const Options& options = {});

} // namespace PresenceScanner
} // namespace kestro
