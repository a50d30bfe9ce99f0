#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kestro {

// The bridge between a pane's shell and the application: web links opened
// in a pane (by the user, or by the agent through $BROWSER, open or
// xdg-open) become browser tabs in this project's window. It keeps two
// scripts in a private folder placed first on the shell's search path, and
// for zsh start-up files that run the user's own and then put that folder
// back in front.
namespace BrowserBridge {

// The scripts' folder: <support>/bin.
QString bin();
// The zsh start-up files' folder: <support>/zsh.
QString zshDirectory();
// The start-up files of bash and the other POSIX shells: <support>/sh.
QString shDirectory();

// Adjusts the environment a shell at `shell` will run in. The first call in
// a process writes the scripts and start-up files (install). KESTRO_BIN
// names the scripts' folder (made on demand, mode 0700), BROWSER its
// "kestro-browser" script, and PATH starts with the folder, followed by the
// other entries of PATH (or "/usr/bin:/bin:/usr/sbin:/sbin") without empty
// ones and without further copies of the folder; when the folder cannot be
// made, KESTRO_BIN and BROWSER are removed and PATH stays as it was.
// KESTRO_BUNDLE_ID is the running bundle's identifier when the program runs
// from an ".app" bundle and is removed otherwise. For zsh, ZDOTDIR points at
// the start-up files and KESTRO_USER_ZDOTDIR keeps the user's own folder.
// For the other POSIX shells but bash (sh, dash, ksh ...), which read the
// file ENV names once their login files have run, ENV names our "env" file
// and KESTRO_USER_ENV keeps the user's own ENV.
void configure(QMap<QString, QString>& environment, const QString& shell);

// How a terminal pane starts `shell` as a login shell whose PATH starts
// with the bin folder. A login bash reads no file after the user's profile,
// so bash runs interactively with our "bashrc" as its start-up file, which
// reads the files a login shell reads and then puts the folder first. Any
// other shell (and bash while that file is missing) runs with "-l" and a
// hyphen before its name; csh and tcsh with the hyphen alone.
struct LoginStart {
    QStringList arguments;
    QString argv0;
};
LoginStart loginStart(const QString& shell);

// Writes the scripts ("kestro-browser", "open" and the same drop-in as
// "xdg-open", mode 0755) into `binFolder` and, unless they are empty, the
// zsh start-up files into `zshFolder` and those of bash and sh into
// `shFolder`. A file that already holds its text is left alone; errors are
// ignored.
void install(const QString& binFolder, const QString& zshFolder, const QString& shFolder = {});

// The texts that install writes, by file name.
QMap<QString, QByteArray> scripts();
QMap<QString, QByteArray> zshSources();
QMap<QString, QByteArray> shSources();

// Takes out of this process's own environment what a pane of another
// instance gave it (BROWSER naming a bridge script, KESTRO_BUNDLE_ID), so
// that this instance's own use of the desktop's opener does not hand links
// to that pane's application. Called once at start, before any thread or
// shell is started.
void forgetInheritedBridge();

} // namespace BrowserBridge
} // namespace kestro
