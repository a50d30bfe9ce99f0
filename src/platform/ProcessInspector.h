#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace kestro {

// What the system tells about other processes, read from /proc: the direct
// children of a process, their names and a process's working folder. Nothing
// here fails: a process that vanished or cannot be read gives empty answers.
namespace ProcessInspector {

// At most this many children are listed.
inline constexpr int maxChildren = 256;

// The ids of every process the system lists, in the listing's order.
QList<pid_t> allPIDs();
// The ids of `pid`'s direct children, in ascending order, from the
// kernel's lists of each thread's children.
QList<pid_t> childPIDs(pid_t pid);
// The same found by reading every process's parent id: the way used when
// the kernel keeps no lists of children.
QList<pid_t> childPIDsByScan(pid_t pid);
// The names of `pid`'s direct children, in the order of childPIDs(); a child
// whose name cannot be read is left out.
QStringList childNames(pid_t pid);
// The process's name as the system keeps it (at most 15 bytes).
std::optional<QString> name(pid_t pid);
// The kernel function the process sleeps in, without the compiler's
// suffixes ("pipe_read"); nothing when it is gone, runs, or the system does
// not tell.
std::optional<QByteArray> waitChannel(pid_t pid);
// Whether the process sleeps waiting for input (a read, poll or select,
// such as a read of its terminal), as against running, sleeping for a time
// or waiting for a child; nothing when the system does not tell where
// processes sleep or the process is gone.
std::optional<bool> waitsForInput(pid_t pid);
// Whether a process of the process group `group` does: its leader, or one
// the leader started (and theirs, a few generations down) that stayed in
// the group. Nothing when it is not told of any.
std::optional<bool> groupWaitsForInput(pid_t group);
// The process's current working folder.
std::optional<QString> currentDirectory(pid_t pid);

} // namespace ProcessInspector
} // namespace kestro
