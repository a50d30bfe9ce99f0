#pragma once

#include <QProcess>

namespace kestro {

// A QProcess whose program leads a process group of its own, so that a
// signal reaches the program and every process it started (the tools and
// servers of an agent), and none of them outlives a stop.
class GroupProcess : public QProcess {
    Q_OBJECT

public:
    explicit GroupProcess(QObject* parent = nullptr);
    ~GroupProcess() override;

    // Whether the program has been started and not yet reaped.
    bool isRunning() const { return state() != QProcess::NotRunning; }
    // Sends `signal` to the whole group; nothing when the program is not running.
    void signalGroup(int signal);
};

} // namespace kestro
