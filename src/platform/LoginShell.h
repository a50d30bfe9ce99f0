#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kestro::LoginShell {

// The user's login shell: `variable` (the value of $SHELL) when it is the
// absolute path of a program that can run, else `entry` (the shell of the
// user's passwd entry) on the same terms, else /bin/sh.
QString choose(const QString& variable, const QString& entry);
// choose() with this process's $SHELL and the user's passwd entry. Terminal
// panes and the chat's agent both start through it.
QString path();

// How to run POSIX shell text as a login shell of `shell` would, so that
// the user's login files (and the PATH they set) apply to it.
struct Command {
    QString program;
    QStringList arguments;
    // Variables the command needs beside the caller's environment.
    QMap<QString, QString> environment;
    // The shell whose login files run; `program` may be /bin/sh, which
    // hands over to it.
    QString shell;
};
// Shells of the POSIX family run `script` themselves ("-lc"). fish runs as
// a login shell and hands the script to /bin/sh; csh/tcsh read their
// start-up file, and /bin/sh runs the script in the environment it set. A
// shell of any other kind is not asked to run POSIX text: /bin/sh does, as a
// login shell. The login files read nothing of the caller's standard input
// and write their output to standard error: the script's input and output
// are its own.
Command command(const QString& shell, const QString& script);

// The start-up files that set a user's PATH for `shell` as command()
// starts it, as a user names them ("~/.bash_profile, ~/.bash_login or ~/.profile").
QString loginFiles(const QString& shell);

// The folders of the PATH that the login shell `shell` sets for the user:
// it runs once, as command() starts it, with nothing on its input. Only
// absolute folders count (an empty or relative entry would look in
// whatever folder a program runs in). Nothing when the shell fails, sets
// no PATH or takes longer than `timeout` (it is killed then, with all it
// started).
std::optional<QStringList> readSearchPath(const QString& shell, std::chrono::milliseconds timeout);
// Where the user's programs are found, for programs the application starts
// by name without a shell (git): the folders of readSearchPath() for the
// user's login shell (path()), learned at the first call and kept, as a
// login file's PATH rarely changes; this process's own PATH when that
// fails. Learned again when $SHELL or $HOME changed, or when the kept one
// is older than `maxAge`. Callable from any thread; a call that learns
// waits for the shell.
QStringList searchPath(std::chrono::seconds maxAge = std::chrono::seconds::max());

// What a user reads when the login shell `shell` ended in its login files:
// "your login shell (bash) ended <when>, with exit status 1. Something in
// <loginFiles(shell)> ends the shell; mend that, then <then>." A `signal`
// other than 0 is named instead of the status (", by signal SIGSEGV"); a
// negative `exitStatus` without one is left out.
QString endedText(const QString& shell, const QString& when, int exitStatus, int signal, const QString& then);

} // namespace kestro::LoginShell
