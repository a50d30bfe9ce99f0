#include "attention/StatusLineTap.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro::StatusLineTap {

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the settings file for the user's status line; false when the user
// has none.
bool install() {
    const QJsonObject user =
        QJsonDocument::fromJson(readFile(Paths::home() + QStringLiteral("/.claude/settings.json"))).object();
    QJsonObject statusLine = user.value(QStringLiteral("statusLine")).toObject();
    if (statusLine.value(QStringLiteral("command")).toString().isEmpty())
        return false;
    statusLine.insert(QStringLiteral("type"), QStringLiteral("command"));
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("statusLine"), statusLine}}).toJson();
    if (readFile(settingsFile()) != bytes) {
        QDir().mkpath(Paths::supportFolder());
        AtomicFile::write(settingsFile(), bytes);
    }
    return true;
}

} // namespace

QString settingsFile() { return Paths::supportFolder() + QStringLiteral("/claude-statusline.json"); }

QString flag(const QString& command) {
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QStringList parts = words.first().split(u'/', Qt::SkipEmptyParts);
    const QString program = parts.isEmpty() ? words.first() : parts.last();
    if (program != u"claude" || command.contains(QStringLiteral("--settings")))
        return {};
    if (!install())
        return {};
    return QStringLiteral(" --settings ") + ShellQuote::quoted(settingsFile());
}

} // namespace kestro::StatusLineTap
