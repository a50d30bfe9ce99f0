/*
 * Builds a shell wrapper and a small settings file around the user's status-line command, and
 * yields the command-line flag that points at them. flag checks that the command starts the right
 * program, then calls install, which reads the user's settings, generates the text with script and
 * puts both files in place through holds. This runs on every flag call, so unchanged files are
 * compared and left alone. The wrapper leaves usage.json in the support folder, where the usage
 * reader picks it up.
 */
#include "attention/StatusLineTap.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ShellQuote.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace kestro::StatusLineTap {

namespace {

// Makes `path` hold exactly `bytes`, writing only when it does not yet.
bool holds(const QString& path, const QByteArray& bytes, unsigned mode) {
    // A match returns early without applying `mode`, so a caller that depends on the permissions
    // must set them itself. After a write the content is read back, and success means the bytes
    // are really there.
    if (RegularFile::holdsExactly(path, bytes))
        return true;
    return AtomicFile::write(path, bytes, mode).ok() && RegularFile::holdsExactly(path, bytes);
}

} // namespace

QString support() { return Paths::supportFolder(); }

QString settingsFile() { return support() + QStringLiteral("/claude-statusline.json"); }

// The script writes to a temporary name carrying its process id and then renames it, so a reader
// never meets a half-written usage.json. `command` is only the fallback for when jq is missing or
// finds no command. A command that mentions the wrapper ends the script, which stops it from
// calling itself endlessly.
QByteArray script(const QString& folder, const QString& command) {
    QByteArray text = R"(#!/bin/sh
# Installed by Kestro. Claude panes in Kestro run their status line
# through this: it saves the status JSON for the sidebar's usage card,
# then runs your own statusLine command so the line looks the same.
input=$(cat)
dir=)";
    text += ShellQuote::quoted(folder).toUtf8();
    text += R"(
case "$input" in
  *'"rate_limits"'*) (umask 077 && printf '%s' "$input" > "$dir/usage.json.$$") &&
    mv -f "$dir/usage.json.$$" "$dir/usage.json" ;;
esac
# Your statusLine, as Claude would pick it: project, then user settings.
cmd=""
if command -v jq >/dev/null 2>&1; then
  project=$(printf '%s' "$input" | jq -r '.workspace.project_dir // .cwd // empty' 2>/dev/null)
  for file in "$project/.claude/settings.local.json" "$project/.claude/settings.json" "$HOME/.claude/settings.json"; do
    [ -n "$project" ] || [ "$file" = "$HOME/.claude/settings.json" ] || continue
    [ -f "$file" ] || continue
    cmd=$(jq -r '.statusLine.command // empty' "$file" 2>/dev/null)
    [ -n "$cmd" ] && break
  done
fi
[ -n "$cmd" ] || cmd=)";
    // Quoted so that the assignment stores the command unchanged; the later `sh -c` is what
    // interprets it.
    text += ShellQuote::quoted(command).toUtf8();
    text += R"(
case "$cmd" in *kestro-statusline*) exit 0 ;; esac
printf '%s' "$input" | /bin/sh -c "$cmd"
)";
    return text;
}

std::optional<QString> install(const QString& folder, const QString& userSettings) {
    const Expected<QByteArray> userText = RegularFile::read(userSettings);
    // Unreadable or malformed settings become an empty object, which the check for a command below
    // turns into no result.
    const QJsonObject user = QJsonDocument::fromJson(userText ? *userText : QByteArray()).object();
    const QJsonValue statusValue = user.value(QStringLiteral("statusLine"));
    QJsonObject statusLine = statusValue.toObject();
    const QJsonValue commandValue = statusLine.value(QStringLiteral("command"));
    if (!statusValue.isObject() || !commandValue.isString() || commandValue.toString().isEmpty())
        return std::nullopt;
    const QString command = commandValue.toString();
    // Wrapping the wrapper would make it its own fallback command.
    if (command.contains(QLatin1String(scriptName)))
        return std::nullopt;

    const QString bin = folder + QStringLiteral("/bin");
    Paths::ensureFolder(bin, 0700);
    const QString wrapper = bin + QLatin1Char('/') + QLatin1String(scriptName);
    const bool wrapperInPlace = holds(wrapper, script(folder, command), 0755);
    // Needed even when the content already matched, because holds does not touch the mode of a
    // file it leaves alone.
    const bool executable = ::chmod(QFile::encodeName(wrapper).constData(), 0755) == 0;

    // Only these two fields change; whatever else the user set in the status-line object is
    // carried over.
    statusLine.insert(QStringLiteral("type"), QStringLiteral("command"));
    statusLine.insert(QStringLiteral("command"), ShellQuote::quoted(wrapper));
    // Qt writes object keys sorted and slashes unescaped, so equal settings
    // always give equal bytes.
    const QByteArray settings = QJsonDocument(QJsonObject{{QStringLiteral("statusLine"), statusLine}}).toJson();
    const QString location = folder + QStringLiteral("/claude-statusline.json");
    const bool settingsInPlace = holds(location, settings, 0600);

    // Claude Code will not start with a --settings file that is missing, and
    // a wrapper that is not there would blank the user's line: name the file
    // only when both hold what they should.
    if (!wrapperInPlace || !executable || !settingsInPlace)
        return std::nullopt;
    return location;
}

QString flag(const QString& command) {
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // "/usr/local/bin/claude -c" gives the program "claude". A first word made of slashes only
    // leaves no parts, so the word itself is used.
    const QStringList parts = words.first().split(u'/', Qt::SkipEmptyParts);
    const QString program = parts.isEmpty() ? words.first() : parts.last();
    if (program != u"claude" || command.contains(QStringLiteral("--settings")))
        return {};
    const auto location = install(support(), Paths::home() + QStringLiteral("/.claude/settings.json"));
    if (!location)
        return {};
    // The leading space lets the caller append the result directly to the command.
    return QStringLiteral(" --settings ") + ShellQuote::quoted(*location);
}

} // namespace kestro::StatusLineTap
