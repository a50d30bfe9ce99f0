#include "browser/BrowserControl.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/ShellQuote.h"
#include "spaces/SpaceApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro::BrowserControl {

namespace {

// The host application's executable, else this program's own; none when
// the program does not run from an application bundle.
QString executable() {
    const Bundle& bundle = Bundle::main();
    if (!bundle.isValid() || !bundle.path().endsWith(QStringLiteral(".app")))
        return {};
    for (const QString& candidate : {SpaceApps::hostExecutable().value_or(QString()), Bundle::runningExecutable()}) {
        const QFileInfo info(candidate);
        if (!candidate.isEmpty() && info.isFile() && info.isExecutable())
            return candidate;
    }
    return {};
}

} // namespace

QString configFile() { return Paths::supportFolder() + QStringLiteral("/mcp.json"); }

QByteArray configJSON(const QString& executable) {
    const QJsonObject server{{QStringLiteral("args"), QJsonArray{QStringLiteral("--mcp")}},
                             {QStringLiteral("command"), executable},
                             {QStringLiteral("type"), QStringLiteral("stdio")}};
    const QJsonObject root{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("kestro"), server}}}};
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!text.endsWith('\n'))
        text.append('\n');
    return text;
}

QStringList mcpConfigFlags() {
    const QString program = executable();
    if (program.isEmpty())
        return {};
    const QByteArray text = configJSON(program);
    QFile existing(configFile());
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != text) {
        QDir().mkpath(Paths::supportFolder());
        AtomicFile::write(configFile(), text);
    }
    return {QStringLiteral("--mcp-config"), configFile()};
}

QString mcpConfigArgument() {
    QString argument;
    for (const QString& flag : mcpConfigFlags())
        argument += u' ' + ShellQuote::quoted(flag);
    return argument;
}

} // namespace kestro::BrowserControl
