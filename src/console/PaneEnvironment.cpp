#include "console/PaneEnvironment.h"

#include "browser/BrowserBridge.h"

#include <QDir>
#include <QProcessEnvironment>

namespace kestro::PaneEnvironment {

namespace {

// Variables of an enclosing terminal, editor or agent session that a pane
// must not inherit.
const QString kRemovedPrefixes[] = {
    QStringLiteral("CLAUDE"),          QStringLiteral("VSCODE_"),
    QStringLiteral("ELECTRON_"),       QStringLiteral("TERM_SESSION_ID"),
    QStringLiteral("TERM_PROGRAM_VERSION"), QStringLiteral("ITERM_"),
    QStringLiteral("GIT_ASKPASS"),
};

bool isRemoved(const QString& name) {
    for (const QString& prefix : kRemovedPrefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QMap<QString, QString> variables(const QString& pane, const QString& project, const QString& shell) {
    QMap<QString, QString> environment;
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString& name : inherited.keys()) {
        if (!isRemoved(name))
            environment.insert(name, inherited.value(name));
    }
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("Kestro"));
    if (!environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("KESTRO_PANE"), pane);
    environment.insert(QStringLiteral("KESTRO_PROJECT"), QDir::cleanPath(project));
    BrowserBridge::configure(environment, shell);
    return environment;
}

} // namespace kestro::PaneEnvironment
