#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kestro {

// Turns SIGTERM and SIGHUP (a logout, a `kill`) into a call on the main
// thread, through a pipe the signal handler writes to, so the application
// can save and quit as it would when asked by the user.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit QuitSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    void drain();
    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kestro
