#pragma once

#include "platform/Expected.h"
#include "vt/ReadScheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace kestro {

// A child process on a new pseudo-terminal: posix_spawn for the start (forkpty
// where it cannot), a socket notifier on the master side for its output, and
// a pidfd (or, on kernels without one, a poll) to learn of its end. The child
// is always reaped. Output is read in the turns of the shared ReadScheduler
// and handed on read by read: the kernel refills its few kilobytes while one
// read is being interpreted, so the next read rarely finds nothing, and no
// thread stands between the child and the screen (on a machine of two cores
// every hand-over between threads costs more than the work it moves). Main
// thread only, but for one thread per terminal that went away with its
// processes still running: it waits out their grace, kills what is left and
// reaps the leader (seconds of sleeping that would hold a thread of the
// shared background pool from its work).
class PseudoTerminal : public QObject, private ReadScheduler::Source {
    Q_OBJECT
public:
    struct Options {
        QString program;         // path of the executable
        QStringList arguments;   // after argument zero
        QString argv0;           // argument zero; the program path when empty
        QStringList environment; // "NAME=value" entries; empty passes our own environment
        QString workingDirectory; // the current folder when empty or missing
        int rows = 24;
        int cols = 80;
    };

    explicit PseudoTerminal(QObject* parent = nullptr);
    // A process still running gets the hang-up; it is killed after the
    // grace and reaped in the background.
    ~PseudoTerminal() override;

    Status start(const Options& options);
    // The child's process id while it runs; 0 once it has ended (its output
    // may still be being handed on) or before it starts.
    pid_t pid() const { return m_pid; }
    bool isRunning() const { return m_pid > 0; }

    // Writes to the child's input; what the pseudo-terminal cannot take at
    // once is kept and written when it can.
    void write(const char* bytes, std::size_t length);
    void write(const QByteArray& bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    // What was written and the pseudo-terminal has not taken yet.
    std::size_t pendingBytes() const { return std::size_t(m_pending.size()); }
    // Who reads what is typed, and how: the process group in the
    // terminal's foreground, whether the line discipline edits lines itself
    // (canonical mode, as `read` and most programs that ask a question read;
    // a shell's line editor turns it off at its prompt) and whether it echoes.
    struct Reader {
        pid_t foregroundGroup = 0;
        bool canonical = true;
        bool echo = true;
    };
    // Nothing before the start or once the terminal is closed.
    std::optional<Reader> reader() const;
    // Tells the child its window size (TIOCSWINSZ; the child gets SIGWINCH).
    void setWindowSize(int rows, int cols, int pixelWidth = 0, int pixelHeight = 0);

    // Ends the child: SIGHUP to its process group (interactive shells ignore
    // SIGTERM), then, when it is still running after `graceMs`, SIGKILL to
    // every process of its session (its jobs included).
    void terminate(int graceMs = 2000);

    // Ends what runs in every terminal, as the application quits: the
    // hang-up, then, for whatever of their sessions still runs after
    // `graceMs`, the kill; returns once nothing of them runs any more (or,
    // should a process outlive its kill, after a few seconds). Sessions of
    // terminals that went away and are still being ended count too.
    static void endAll(int graceMs = 1000);

    // Output read from the terminal and not yet handed on: what the child
    // left unread as it ended, until the read turns have handed it on.
    std::size_t bufferedBytes() const { return std::size_t(m_left.size()) - m_leftTaken; }

    // Output of the child, as it arrives (main thread).
    std::function<void(const char* bytes, std::size_t length)> onData;

Q_SIGNALS:
    // The child ended and was reaped: its exit code, or 128 + the signal
    // that ended it, and that signal (0 when the child exited). Output
    // written before the end has been delivered: what was left unread as
    // the child ended is handed on in the read turns first, as the rest was.
    void finished(int exitCode, int signal);

private:
    bool readPiece(std::size_t maxBytes) override;
    // Keeps what the terminal still holds as the child ends, to be handed on
    // after what was read before.
    void readLeft();
    void reportEnd();
    // One read into `buffer`: its length, 0 when nothing is waiting, -1 at
    // the end of output.
    ssize_t readSome(char* buffer, std::size_t size);
    void flushPending();
    void childEnded();
    void closeMaster();

    int m_master = -1;
    int m_pidfd = -1;
    pid_t m_pid = 0;
    // The session the child leads; kept after the child ended, for jobs of
    // it that outlive it.
    pid_t m_session = 0;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QTimer* m_killTimer = nullptr;
    QByteArray m_pending;
    // The child's exit code while its last output is still being handed on,
    // and that output (`m_leftTaken` bytes of it handed on so far).
    std::optional<int> m_endCode;
    int m_endSignal = 0;
    QByteArray m_left;
    std::size_t m_leftTaken = 0;
};

} // namespace kestro
