#pragma once

#include <QString>

namespace kestro {

// Where Kestro keeps its files on a freedesktop system. Every folder follows
// the XDG base-directory variables at the moment of the call, so tests can
// point them at a temporary folder.
namespace Paths {

QString home();
// The path as people read it, with the home folder written "~": the home
// folder itself is "~" and a path below it "~/…"; any other path, one that
// merely begins with the same characters (/home/ann2 for /home/ann)
// included, stays as it is.
QString withTilde(const QString& path);
// $XDG_DATA_HOME, or ~/.local/share when unset or not absolute.
QString dataHome();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
QString configHome();

// The support folder: $XDG_DATA_HOME/kestro.
QString supportFolder();
// Where space app bundles live: <support>/Applications.
QString spaceAppsFolder();
// Saved terminal layouts: <support>/Terminals.
QString terminalLayoutFolder();
// Where project apps publish their browser control sockets:
// <support>/control.
QString controlFolder();
// The container shared with the widget: <support>/group.
QString appGroupContainer();
// The settings domains: $XDG_CONFIG_HOME/kestro.
QString defaultsFolder();
// What lives only while the session does (the instances' locks):
// $XDG_RUNTIME_DIR/kestro, or <support>/run when that variable is unset or
// not absolute.
QString runtimeFolder();

// A folder or file path in the form stored settings use as a key: absolute
// (relative paths are taken from the current folder), "." and ".." segments
// resolved by name (links are not followed), no final slash except for "/".
QString standardized(const QString& path);

// Creates the folder and its parents; the last element gets `mode`.
// True when the folder exists afterwards.
bool ensureFolder(const QString& path, unsigned mode = 0755);

} // namespace Paths
} // namespace kestro
