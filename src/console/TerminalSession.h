#pragma once

#include <QMap>
#include <QString>

namespace kestro {

// One terminal pane's login shell.
class TerminalSession {
public:
    // The environment of every process the console starts for the user: a
    // pane's login shell, and a chat's agent. Starts from this process's
    // environment, makes the pane a 256-colour terminal of this application,
    // drops what an enclosing terminal, editor or agent session left behind,
    // names the pane (`pane`, its key) and its project, and lets the shell
    // bridge put the application's folder first on the search path.
    static QMap<QString, QString> environmentVariables(const QString& pane, const QString& project,
                                                       const QString& shell);
};

} // namespace kestro
