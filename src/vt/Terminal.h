#pragma once

#include "platform/Expected.h"
#include "vt/PseudoTerminal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>

class QTimer;

namespace kestro {

class PseudoTerminal;
class TerminalScreen;

// A terminal without a view: a process on a pseudo-terminal and the screen
// its output is interpreted into. Views attach to it and go again; the
// process runs until it ends by itself or is terminated, whatever happens
// to them.
//
//   Terminal terminal;
//   connect(&terminal, &Terminal::finished, this, &Session::ended);
//   terminal.start("/bin/zsh", {"-l"}, env, "-zsh", folder);
//   terminal.send("ls\n");                        // typed into the shell
//   terminal.feed("\x1b[2mrestored\x1b[0m\r\n");  // shown, never sent
//   QByteArray text = terminal.normalBufferText();
//   terminal.terminate();                         // SIGHUP, then SIGKILL
//
// Output is interpreted as it arrives; what it changed is reported at most
// once a frame (about 60 times a second) by `damaged`. Signals are
// delivered on the main thread. The child is reaped when it ends, and
// terminated (and reaped in the background) when the terminal goes first.
class Terminal : public QObject {
    Q_OBJECT
public:
    explicit Terminal(QObject* parent = nullptr);
    ~Terminal() override;

    // Starts `executable` in a new pseudo-terminal of the screen's grid
    // size, with `arguments` after argument zero `argv0` (the executable's
    // path when empty), `environment` as "NAME=value" strings (our own
    // environment when empty) and `workingDirectory` as its folder.
    Status start(const QString& executable, const QStringList& arguments, const QStringList& environment,
                 const QString& argv0, const QString& workingDirectory);
    // The process id of the running process; 0 when none runs.
    pid_t processId() const;
    // Who reads the process's input and how (see PseudoTerminal::reader);
    // nothing while no process runs.
    std::optional<PseudoTerminal::Reader> inputReader() const;
    // SIGHUP to the process group, SIGKILL after `graceMs` if still running.
    void terminate(int graceMs = 2000);

    // Interprets text as if the process had written it; nothing reaches the process.
    void feed(const QByteArray& bytes);
    void feed(const QString& text);
    // Writes text to the process as if typed (before the process reads it,
    // the pseudo-terminal keeps it; without a process it is reported by
    // inputWithoutProcess). The screen's input calls (sendKey, mouse and
    // focus reports) come through here too.
    void send(const QByteArray& bytes);
    void send(const QString& text);
    // Types text as pasted: between the bracketed-paste markers when the
    // program asked for them, with line ends as Return.
    void paste(const QString& text);
    // What paste() types for `text`, markers left out: line feeds (and CR LF)
    // become carriage returns, and of the other control characters only tabs
    // are kept. So pasted text can neither end the paste early nor send a
    // sequence, and no ^C, ^Z, ^U or ^D in it reaches the line discipline,
    // which would act on it even within the markers: interrupt the program
    // that reads the paste, erase what it holds, and leave the rest of the
    // text to run as typed.
    static QByteArray pastedBytes(const QString& text);

    // Keeps what is sent, pasted and typed in any form (keys the screen
    // encodes, mouse and focus reports) from the process until
    // releaseInput(), so that a line a program types for the user goes in
    // ahead of keys typed meanwhile instead of into their middle. Answers
    // to the process's own queries are not held.
    void holdInput();
    // Writes `first`, then what was sent and pasted while held, in order,
    // and stops holding.
    void releaseInput(const QByteArray& first);

    // Input kept for the process because the pseudo-terminal, full, cannot
    // take it yet. While much is kept, answers to the process's queries are
    // dropped: it is not reading them.
    std::size_t unsentBytes() const;

    // The normal (primary) buffer with its scrollback as UTF-8 text, lines
    // separated by line feeds, also while a program shows the alternate screen.
    QByteArray normalBufferText() const;

    // Gives the grid a new size and tells the process (with the size in
    // pixels of the view that shows it) once the grid has kept its size for
    // a moment, so a process hears of the size a layout settles at, not of
    // each one it passes. What changed meanwhile is not reported: the view
    // that asked draws everything anew.
    void resize(int rows, int columns, int pixelWidth, int pixelHeight);

    // Reports what changed since the last report now, not at the next frame.
    void flush();

    TerminalScreen& screen() { return *m_screen; }
    const TerminalScreen& screen() const { return *m_screen; }

Q_SIGNALS:
    // Rows `firstRow` to `lastRow` of the screen changed (both -1 when only
    // the cursor moved or none did), and `scrolledOut` lines went into the
    // scrollback meanwhile.
    void damaged(int firstRow, int lastRow, int scrolledOut);
    void titleChanged(const QString& title);
    // A BEL character was written; a flood of them rings once in a while.
    void bell();
    // A program copied `text` (see TerminalScreen::onClipboard): for the
    // clipboard, and for the primary selection as well when `selection`.
    void copied(const QString& text, bool selection);
    // The process ended with its exit code (128 + the signal that ended it)
    // and that signal (0 when it exited); everything it wrote has been
    // reported before.
    void finished(int exitCode, int signal);
    // Input (typed, pasted, a mouse or focus report) came while no process
    // runs to take it, before the first start or after the end.
    void inputWithoutProcess(const QByteArray& bytes);

private:
    void onOutput(const char* bytes, std::size_t length);
    void scheduleFrame();

    std::unique_ptr<TerminalScreen> m_screen;
    PseudoTerminal* m_pty = nullptr;
    QTimer* m_frameTimer = nullptr;
    // Tells the process the grid's size once it stays.
    QTimer* m_sizeTimer = nullptr;
    QSize m_pixelSize;
    QElapsedTimer m_sinceFrame;
    QElapsedTimer m_sinceBell;
    // Output since the last report, and whether the frame before carried a flood.
    std::size_t m_bytesSinceFrame = 0;
    bool m_flooding = false;
    // Input kept back by holdInput().
    std::optional<QByteArray> m_heldInput;
};

} // namespace kestro
