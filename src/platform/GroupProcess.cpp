#include "platform/GroupProcess.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestro {

namespace {

// Every process object (main thread only). Never destroyed, for objects
// that outlive the statics.
std::set<GroupProcess*>& processes() {
    static auto* all = new std::set<GroupProcess*>;
    return *all;
}

int remaining(const QDeadlineTimer& deadline) { return int(std::max<qint64>(deadline.remainingTime(), 0)); }

} // namespace

GroupProcess::GroupProcess(QObject* parent) : QProcess(parent) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    // Should the application die without ending it (a crash, a kill), the
    // program is asked to end as a stop asks it; one whose parent is gone
    // already does not start.
    const pid_t parentID = ::getpid();
    setChildProcessModifier([parentID] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parentID)
            ::_exit(127);
    });
    processes().insert(this);
}

GroupProcess::~GroupProcess() {
    processes().erase(this);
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

void GroupProcess::endLater(GroupProcess* process, int graceMs) {
    if (!process)
        return;
    process->setParent(nullptr);
    if (!process->isRunning()) {
        process->deleteLater();
        return;
    }
    // A program blocked on a full pipe would not get to its end.
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->signalGroup(SIGTERM);
    QTimer::singleShot(std::max(graceMs, 0), process, [process] { process->signalGroup(SIGKILL); });
}

void GroupProcess::endAll(int graceMs) {
    QList<GroupProcess*> running;
    for (GroupProcess* process : processes()) {
        if (process->isRunning()) {
            process->signalGroup(SIGTERM);
            running.append(process);
        }
    }
    const QDeadlineTimer grace(std::max(graceMs, 0));
    for (GroupProcess* process : std::as_const(running))
        if (process->isRunning())
            process->waitForFinished(std::max(remaining(grace), 1));
    const QDeadlineTimer afterKill(5000);
    for (GroupProcess* process : std::as_const(running))
        if (process->isRunning()) {
            process->signalGroup(SIGKILL);
            process->waitForFinished(std::max(remaining(afterKill), 1));
        }
}

} // namespace kestro
