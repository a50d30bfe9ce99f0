#pragma once

#include "console/PaneTerminal.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kestro {

class Terminal;

// One terminal pane's login shell, running in a pseudo-terminal of the
// session's own `Terminal`. Creating a session starts the shell: in the
// saved folder when a pane is restored, below the saved text and a dim
// "restored" banner, with the pane environment. A session with a view starts
// it once the view has been placed at its settled size (or after
// kViewPatienceMs when it never is), so the shell draws its first prompt at
// the width it keeps instead of being resized under it; what is sent
// meanwhile waits for the shell. A Claude pane then types the
// `claude` command line into the fresh shell, so the agent runs as a child of
// the user's own shell with the user's start-up files, aliases and path.
//
// The session keeps a view of its terminal, made by the factory it is given
// (views are the UI's to make). Whoever shows the view may put it in a
// container and delete that: the shell runs on, and view() makes a new view
// of the same screen. The shell ends when it exits, when terminate() is
// called, or when the session goes away; never because a view went.
//
// A shell that exits by itself is reported through onExit, and its pane
// goes; but one that ends within kStartWindowMs of its start, most likely
// in the user's login files, is not: its terminal keeps what it showed and
// says below it why the shell is gone and where to look, and the pane stays.
// Enter typed into it then starts the shell again (a Claude pane types its
// line again); nothing starts it by itself. A shell that cannot be started
// at all is told the same way.
//
// Main thread only.
class TerminalSession : public PaneTerminal {
    Q_OBJECT
public:
    // At most this many lines of text are handed out for saving.
    static constexpr int maxScrollbackLines = 1500;
    // The most of a saved scrollback that is replayed: more than a save can
    // hold (a terminal's whole history of its widest rows).
    static constexpr qsizetype maxReplayedChars = 8'000'000;

    // Makes a view of `session.terminal()` that follows the session's state
    // (style, hidden, focus intent) and reports clicks through onFocus.
    using ViewFactory = std::function<QObject*(TerminalSession& session)>;

    TerminalSession(PaneKind kind, const QString& directory, const std::optional<QString>& project = std::nullopt,
                    const std::optional<PaneSnapshot>& snapshot = std::nullopt, ViewFactory makeView = {},
                    QObject* parent = nullptr);
    // Ends the shell and deletes the view.
    ~TerminalSession() override;

    QUuid id() const override { return m_id; }
    PaneKind kind() const override { return m_kind; }
    // The agent session of a Claude pane; none for a shell pane.
    std::optional<ClaudeSessionID> claudeSessionID() const override { return m_claudeSessionID; }
    QString startDirectory() const override { return m_startDirectory; }
    // The window title last set by the shell or a program in it; starts as
    // the shell's file name.
    QString title() const override { return m_title; }
    void terminate() override;
    // Ends what runs in the shell (the agent) and leaves the shell at its
    // prompt: the termination signal, up to 50 checks 100 ms apart, then the
    // kill signal for what is left. A child that leads a process group of its
    // own (a job of an interactive shell) is signalled with its whole group,
    // so the agent's own children end with it; the shell is never signalled.
    QCoro::Task<> endClaude() override;
    qint64 processId() const override;
    void send(const QString& text) override;
    PaneSnapshot snapshot() const override;

    // The shell's path: the user's login shell (LoginShell::path()).
    QString shell() const { return m_shell; }
    Terminal& terminal() const { return *m_terminal; }
    // The view: the last one made while it lives, else a new one (none
    // without a factory). The session deletes it when it goes, unless a
    // container deleted it first.
    QObject* view();

    // The normal buffer as plain text for saving (see scrollbackText(QByteArray)).
    QString scrollbackText() const;

    // How endClaude() waits between its checks; tests put in their own.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleeper;

    // The dim line fed below replayed text, with `now` in the user's locale
    // (medium date, short time).
    static QString restoredBanner(const QDateTime& now);
    // What a restored pane feeds its terminal: the saved text's last
    // `maxScrollbackLines` lines, at most their last `maxReplayedChars`
    // characters, as screen text only (control characters other than CR, LF
    // and TAB, DEL and U+0080–U+009F removed, so saved text never replays
    // escape sequences), line feeds as CR LF, then `banner`.
    static QString replayText(const QString& saved, const QString& banner);
    // The line a Claude pane types: under bash or sh the agent's search path
    // starts with the bridge's folder; left out when `kestroBin` is empty,
    // since PATH=":$PATH" would search the current folder first.
    static QString typedLine(const QString& shell, const QString& kestroBin, const QString& command);
    // What goes before that line when the shell's login files left it in
    // another folder: a `cd` back to `folder` in the shell's own quoting,
    // then "&& ". Empty for a shell whose quoting is not known, or a folder
    // that quoting cannot carry whole (control characters; under csh, a
    // quote or "!").
    static QString backToFolder(const QString& shell, const QString& folder);
    // A buffer as text for saving: invalid UTF-8 gives empty text; banner lines
    // of earlier restores, the lines that are one of `notes` (what the session
    // itself told of a shell that is gone), trailing blank lines and a waiting
    // prompt are left out; the last `maxScrollbackLines` lines are kept.
    static QString scrollbackText(const QByteArray& buffer, const QStringList& notes = {});

    // For a shell without a line editor: how long its output must pause
    // before the claude line is typed, and how long the line waits at most.
    static constexpr int kQuietMs = 150;
    static constexpr int kLineWaitMs = 4000;
    // How often a shell with a line editor is looked at until it waits at
    // its prompt.
    static constexpr int kPromptCheckMs = 50;
    // Whether `shell` edits its command line itself at its prompt, with the
    // terminal's canonical mode and echo off (bash, zsh, fish, mksh, tcsh);
    // a shell without a line editor (dash, csh) reads its prompt as `read`
    // reads a question.
    static bool editsItsLine(const QString& shell);

    // Whether the shell waits for its view to be placed.
    bool awaitsView() const { return m_awaitsView; }
    // Told by the view once it shows at its settled size: a shell that waits
    // starts now, with the grid the view gave the terminal.
    void viewPlaced();
    // How long a shell waits for its view at most (a console that is hidden
    // or a tab not shown never places it).
    static constexpr int kViewPatienceMs = 2500;

    // A shell that ends by itself sooner than this after its start ended
    // as it started: its pane stays and tells why.
    static constexpr int kStartWindowMs = 3000;
    // Whether the shell has run longer than kStartWindowMs: from then on an
    // end takes the pane away.
    bool outlivedStart() const { return m_started.isValid() && m_started.elapsed() >= kStartWindowMs; }
    // The note shown (dim, on lines of its own) below what the terminal held
    // when the shell `shell` ended as it started, with `exitCode` or by
    // `signal` (not 0).
    static QString endedAtStartText(const QString& shell, int exitCode, int signal);
    // Whether the shell ended as it started (or could not start) and waits
    // for Enter to be started again.
    bool endedAtStart() const { return m_endedAtStart; }
    // Starts a shell that ended as it started again, in the same terminal
    // below what it showed; nothing otherwise. Enter typed into the pane
    // does this.
    void startAgain();

private:
    void setTitle(const QString& title);
    void processExited(int exitCode, int signal);
    // `text` as a dim note on lines of its own, the cursor hidden.
    static QString noteText(const QString& text);
    // Shows such a note, which tells of this shell only: it is not saved
    // with the text, since a pane restored from it runs another shell.
    void showNote(const QString& text);
    // Types the claude line, once.
    void typeClaudeLine();
    // Types the claude line once the shell waits at its prompt; while
    // something else asks a question meanwhile, lets the user's keys through
    // to it.
    void checkPrompt();
    // Starts the shell, once.
    void startShell();

    QUuid m_id;
    PaneKind m_kind;
    std::optional<ClaudeSessionID> m_claudeSessionID;
    QString m_startDirectory;
    QString m_shell;
    QString m_title;
    std::unique_ptr<Terminal> m_terminal;
    ViewFactory m_makeView;
    QPointer<QObject> m_view;
    QString m_claudeLine;        // until it is typed
    QTimer* m_quiet = nullptr;   // restarted by the shell's output
    QTimer* m_lineWait = nullptr; // types the line when the shell never pauses
    QTimer* m_promptCheck = nullptr; // looks for the prompt of a shell with a line editor
    bool m_keysThrough = false;  // the user's keys go to a question before the line
    QString m_project;           // the project folder the shell is told
    QString m_kestroBin;         // the bridge's folder, for the claude line
    bool m_awaitsView = false;
    QTimer* m_patience = nullptr; // starts a shell whose view is never placed
    QElapsedTimer m_started;      // since the shell started
    bool m_ending = false;        // terminate() was called
    bool m_endedAtStart = false;  // waits for Enter to start the shell again
    QStringList m_notes;          // the notes shown, each once
};

} // namespace kestro
