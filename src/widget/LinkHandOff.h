#pragma once

#include <QUrl>

#include <functional>

namespace kestro::Widget {

// Hands a link the widget made to the host as the application's own: over
// the bus (OpenTrusted with the link token) when the host runs, else by
// starting the host beside this program with the link and the token.
// Blocks up to the bus's time-out: run it off the main thread.
bool handToHost(const QUrl& link);

// The host's executable: "Kestro" beside this program.
QString hostExecutable();

} // namespace kestro::Widget
