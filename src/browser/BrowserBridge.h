#pragma once

#include <QMap>
#include <QString>

namespace kestro {

// The bridge between a pane's shell and the application: a private folder of
// ours placed first on the shell's search path.
namespace BrowserBridge {

// The bridge's folder: <support>/bin.
QString bin();
// Adjusts the environment a shell at `shell` will run in: KESTRO_BIN names
// the bridge's folder (made on demand, mode 0700) and PATH starts with it,
// followed by the other entries of PATH (or "/usr/bin:/bin:/usr/sbin:/sbin")
// without empty ones and without further copies of the folder; when the
// folder cannot be made, KESTRO_BIN is removed and PATH stays as it was.
// KESTRO_BUNDLE_ID is the running bundle's identifier when the program runs
// from an ".app" bundle and is removed otherwise.
void configure(QMap<QString, QString>& environment, const QString& shell);

} // namespace BrowserBridge
} // namespace kestro
