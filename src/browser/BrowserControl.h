#pragma once

#include <QString>
#include <QStringList>

namespace kestro {

// Points the agent at the application's MCP server.
namespace BrowserControl {

// The MCP configuration file: <support>/mcp.json.
QString configFile();
// The text of the configuration for `executable`: one stdio server "kestro"
// that runs it with "--mcp".
QByteArray configJSON(const QString& executable);
// "--mcp-config" and the configuration file's path, after writing the file
// when its content changed; empty when the program does not run from an
// ".app" bundle (no executable to name). The server is the host
// application's executable, else this program's own.
QStringList mcpConfigFlags();
// The same flags as shell text: each as a space and the single-quoted flag.
QString mcpConfigArgument();

} // namespace BrowserControl
} // namespace kestro
