#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kestro {
class AppIconArt;
class Bundle;
struct SpaceTheme;
}

namespace kestro::SpaceApps {

// Every project folder runs as an application of its own, a space app: a
// bundle "<Name>.app" in directory() holding a copy of the host's
// executable, an Info.plist naming its folder and the host, and the folder's
// icon; a desktop entry named after its bundle identifier makes it known to
// the desktop. The same executable tells from its own Info.plist whether it
// runs as the host or as a space app.

// Where the bundles live: $XDG_DATA_HOME/kestro/Applications.
QString directory();

// The running space app's folder (its Info.plist's KestroFolder, when a
// string, standardized, as openablePath gives it); none in the host. Read
// once per process.
std::optional<QString> folder();
bool isFolderApp();
// In a space app its KestroHost when that is a string, else the running
// bundle's own path; in the host the running bundle's path.
QString hostBundlePath();
// In a space app KestroHost + "/Contents/MacOS/Kestro" (none without a
// KestroHost string); in the host the running bundle's executable.
std::optional<QString> hostExecutable();
// The same for any bundle: KestroHost's executable in a space app's bundle,
// the bundle's own executable in the host's.
std::optional<QString> hostExecutable(const Bundle& bundle);

// A folder whose name is not valid UTF-8 is known by the lossless form of
// its path (PathText::lossless) in the record and the Info.plist, and its
// space app opens it through a link whose name reads as the folder's does:
// <directory>/.folders/<digest>/<name>. The path to open a folder by: the
// folder's own for every other name. The link is made by install().
QString openablePath(const QString& folder);

// The first 6 bytes of the SHA-256 of the standardized path's bytes, in
// lowercase hexadecimal: 12 characters that name the folder's app and its
// socket. A folder given by its link counts as the folder itself.
QString digest(const QString& folder);
// "com.quillmoor.kestro.space." and the folder's digest.
QString bundleIdentifier(const QString& folder);

// The bundle's base name for a display name: "/", ":", "%" and control
// characters become "-", blanks and dots are trimmed from both ends, at most
// 60 characters and 248 bytes of UTF-8 (whole characters); "Untitled Space"
// when nothing is left.
QString bundleBaseName(const QString& displayName);

// The bundle path for a standardized folder: <directory>/<base name>.app, or
// "<base name> N.app" (N from 2) when another folder's record names that
// path or something that is not ours already sits there.
QString appURL(const QString& folder);

// The "spaceApps" record: standardized folder path to bundle path. Entries
// whose value is not a string are left out (and left alone in the suite).
QMap<QString, QString> record();

// The 16 keys of a space app's Info.plist.
QVariantMap infoPlist(const QString& folder, const QString& displayName, const QVariantMap& hostInfo);

// "v3|<icon>|<accent hex>|<monogram, for the monogram icon only>".
QString iconSignature(const SpaceTheme& space, const QString& displayName);

// Creates or refreshes the folder's bundle and desktop entry; returns the
// bundle path. With `whileRunning` false a running space app's bundle is
// left as it is. Writes only what changed; runs the desktop database tool
// only when something changed. Blocks: call it off the main thread where a
// window is shown (launch() does).
Expected<QString> install(const QString& folder, bool whileRunning);

// The icon art of a space: its accent and its glyph (the monogram taken
// from `displayName`).
AppIconArt iconArt(const SpaceTheme& space, const QString& displayName);

// Renders the space's icon at the ten icon-set sizes into one .icns file.
Status writeIcon(const SpaceTheme& space, const QString& displayName, const QString& path);
// The icon of a space with the mark on the brand mark colour.
Status writeDefaultIcon(const QString& path);

// Copies `source` over `destination` unless the destination has the same
// size and is not older. A new file is written beside the destination and
// renamed over it, so a running copy of the destination is never written
// into. True when it copied.
Expected<bool> copyIfNewer(const QString& source, const QString& destination);

// Installs the folder's app off the main thread, then hands `files` (URLs)
// to it: over the bus when it runs, else by starting its executable. An
// error is shown in an alert. `done` (optional) is told on the main thread
// whether the open request was made.
void launch(const QString& folder, const QStringList& files, std::function<void(bool)> done = {});
// How launch() tells the user that a space app could not be made or opened
// (the message and the error); set by the application. Without it the
// failure is only logged.
void setLaunchAlert(std::function<void(const QString& message, const QString& details)> alert);

// Brings the host forward, starting it when it does not run.
void openHome();
// In the host: writes its desktop entry, which handles "kestro" links, and
// that of the desktop widget beside it, when missing or different, and makes
// the host the handler of the scheme when no handler is set. Blocks.
void installHostEntries();

} // namespace kestro::SpaceApps
