#include "platform/GroupProcess.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kestro {

GroupProcess::GroupProcess(QObject* parent) : QProcess(parent) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    setChildProcessModifier([] { ::setpgid(0, 0); });
}

GroupProcess::~GroupProcess() {
    // A group still running when its owner goes is killed whole and reaped.
    if (!isRunning())
        return;
    signalGroup(SIGKILL);
    waitForFinished(5000);
}

void GroupProcess::signalGroup(int signal) {
    // Until the program is reaped its id names the group, so the signal
    // cannot reach a stranger.
    const qint64 pid = processId();
    if (!isRunning() || pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), signal);
}

} // namespace kestro
