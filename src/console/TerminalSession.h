#pragma once

#include "console/KestroTerminalView.h"
#include "console/PaneKind.h"
#include "console/PaneSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kestro {

// One terminal pane's login shell, running in a pseudo-terminal inside its
// own view. Creating a session starts the shell at once: in the saved folder
// when a pane is restored, below the saved text and a dim "restored" banner,
// with the pane environment. A Claude pane then types the `claude` command
// line into the fresh shell, so the agent runs as a child of the user's own
// shell with the user's start-up files, aliases and path.
//
// Main thread only. The session owns its view; the shell is not stopped when
// the session goes away (its owner terminates the view's process).
class TerminalSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    // At most this many lines of text are handed out for saving.
    static constexpr int maxScrollbackLines = 1500;

    TerminalSession(PaneKind kind, const QString& directory, const std::optional<QString>& project = std::nullopt,
                    const std::optional<PaneSnapshot>& snapshot = std::nullopt, QObject* parent = nullptr);
    ~TerminalSession() override;

    QUuid id() const { return m_id; }
    PaneKind kind() const { return m_kind; }
    // The agent session of a Claude pane; none for a shell pane.
    std::optional<QUuid> claudeSessionID() const { return m_claudeSessionID; }
    QString startDirectory() const { return m_startDirectory; }
    // The shell's path, from $SHELL or /bin/zsh.
    QString shell() const { return m_shell; }
    // The window title last set by the shell or a program in it; starts as
    // the shell's file name.
    QString title() const { return m_title; }
    KestroTerminalView* view() const { return m_view; }
    // The lower-case UUID of the Claude session when there is one, else of
    // the session's own id: KESTRO_PANE and the pane's attention file.
    QString paneKey() const;

    // Called once when the shell exits.
    std::function<void(TerminalSession*)> onExit;
    // Called when the view is clicked or opens its context menu.
    std::function<void(TerminalSession*)> onFocus;

    // The normal buffer as plain text for saving (see scrollbackText(QByteArray)).
    QString scrollbackText() const;

    // Ends what runs in the shell (the agent) and leaves the shell at its
    // prompt: the termination signal, up to 50 checks 100 ms apart, then the
    // kill signal for what is left. A child that leads a process group of its
    // own (a job of an interactive shell) is signalled with its whole group,
    // so the agent's own children end with it; the shell is never signalled.
    QCoro::Task<> endClaude();

    // How endClaude() waits between its checks; tests put in their own.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleeper;

    static QMap<QString, QString> environmentVariables(const QString& pane, const QString& project,
                                                       const QString& shell);

    // The dim line fed below replayed text, with `now` in the user's locale
    // (medium date, short time).
    static QString restoredBanner(const QDateTime& now);
    // What a restored pane feeds its view: the saved text as screen text only
    // (control characters other than CR, LF and TAB, DEL and U+0080–U+009F
    // removed, so saved text never replays escape sequences), line feeds as
    // CR LF, then `banner`.
    static QString replayText(const QString& scrollback, const QString& banner);
    // The line a Claude pane types: under bash or sh the agent's search path
    // starts with the bridge's folder; left out when `kestroBin` is empty,
    // since PATH=":$PATH" would search the current folder first.
    static QString typedLine(const QString& shell, const QString& kestroBin, const QString& command);
    // A buffer as text for saving: invalid UTF-8 gives empty text; banner lines
    // of earlier restores, trailing blank lines and a waiting prompt are left
    // out; the last `maxScrollbackLines` lines are kept.
    static QString scrollbackText(const QByteArray& buffer);

Q_SIGNALS:
    void titleChanged(const QString& title);

private:
    void setTitle(const QString& title);
    void processExited();

    QUuid m_id;
    PaneKind m_kind;
    std::optional<QUuid> m_claudeSessionID;
    QString m_startDirectory;
    QString m_shell;
    QString m_title;
    QPointer<KestroTerminalView> m_view;
};

} // namespace kestro
