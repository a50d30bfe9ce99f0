#pragma once

#include <QProcess>

namespace kestro {

// A QProcess whose program leads a process group of its own, so that a
// signal reaches the program and every process it started (the tools and
// servers of an agent), and none of them outlives a stop. The program is
// also asked to end should the application die without ending it.
class GroupProcess : public QProcess {
    Q_OBJECT

public:
    explicit GroupProcess(QObject* parent = nullptr);
    ~GroupProcess() override;

    // Whether the program has been started and not yet reaped.
    bool isRunning() const { return state() != QProcess::NotRunning; }
    // Sends `signal` to the whole group; nothing when the program is not running.
    void signalGroup(int signal);

    // Lets a process outlive the object that started it: the group gets the
    // termination signal and `graceMs` to end (a program ends what it started
    // outside its group, such as tools in sessions of their own, only when it
    // ends by itself), then the kill. Its output is read and dropped
    // meanwhile; the object deletes itself once the program is reaped. Needs
    // the event loop; what it has not ended when the application quits,
    // endAll() ends.
    static void endLater(GroupProcess* process, int graceMs);

    // Ends every group still running, as the application quits: the
    // termination signal, up to `graceMs` to end, then the kill; returns
    // once all are reaped (or, should one outlive its kill, after a few
    // seconds more).
    static void endAll(int graceMs);
};

} // namespace kestro
