#include "browser/BrowserControl.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro::BrowserControl {

namespace {

QString executable() {
    const Bundle& bundle = Bundle::main();
    if (!bundle.isValid() || !bundle.path().endsWith(QStringLiteral(".app")))
        return {};
    const QString own = Bundle::runningExecutable();
    return QFileInfo(own).isExecutable() ? own : QString();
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
