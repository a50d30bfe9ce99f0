#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

namespace kestro {

class Bundle;
class BrowserTabHost;
class BrowserToolRunner;
class ControlServer;

// Connects the window's browser to the agent both ways: the project app
// serves the browser tools on its control socket, and every agent launch
// gets an MCP configuration that starts this program with "--mcp".
namespace BrowserControl {

// In a space app, once: serves the project's control socket for the
// window's tabs until the application quits. A failure only writes a line
// to the log; the browser works on without remote control. The host must
// outlive the control.
void start(BrowserTabHost& host);
// The same for a given project folder.
Status start(const QString& folder, BrowserTabHost& host);
// Stops serving and removes the socket; nothing when not serving.
void stop();
ControlServer* server();
// What answers the requests, made on the first call; none before start().
BrowserToolRunner* controller();

// The MCP configuration file: <support>/mcp.json.
QString configFile();
// The text of the configuration for `executable`: one stdio server "kestro"
// that runs it with "--mcp".
QByteArray configJSON(const QString& executable);
// The program the configuration names when the process runs from `bundle`
// with `ownExecutable`: the host application's executable, else its own;
// none outside an ".app" bundle or when neither is an executable file.
QString executable(const Bundle& bundle, const QString& ownExecutable);
// "--mcp-config" and the configuration file's path, once the file holds
// the configuration for `executable`; empty when the executable is empty or
// the file could not be written.
QStringList mcpConfigFlags(const QString& executable);
// The same for this process's executable().
QStringList mcpConfigFlags();
// The same flags as shell text: each as a space and the single-quoted flag.
QString mcpConfigArgument();

} // namespace BrowserControl
} // namespace kestro
