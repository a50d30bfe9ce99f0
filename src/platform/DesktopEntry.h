#pragma once

#include "platform/Expected.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::DesktopEntry {

// What a launcher needs to list and start an application, written as a
// freedesktop desktop entry ("[Desktop Entry]" group, UTF-8).
struct Entry {
    QString name;
    QString icon;            // an icon theme name or an absolute path
    QStringList arguments;   // the program's path first; each quoted as Exec requires
    QString fieldCodes;      // appended to Exec unquoted, e.g. "%U"
    QString startupWMClass;
    QString categories;      // e.g. "Development;"
    QString mimeTypes;       // e.g. "x-scheme-handler/kestro;"
    QString comment;
};

// A string value with the format's escapes: backslash, newline, tab and
// carriage return as \\, \n, \t, \r, a leading blank as \s; any other
// control character becomes "-", so no value can start a line of its own.
QString escapeValue(const QString& value);

// One Exec argument with % doubled; one holding a reserved character (a
// space, a quote, a shell character) or empty goes inside double quotes with
// ", `, $ and \ escaped by a backslash. A plain one stays bare: xdg-open's
// own fallback (without a desktop environment) takes the program as the
// Exec line's first word, quotes and all. The result is still to be
// value-escaped.
QString quoteArgument(const QString& argument);

QByteArray render(const Entry& entry);

// What escapeValue wrote, read back: \s, \n, \t, \r and \\ undone.
QString unescapeValue(const QString& value);

// The arguments of an (unescaped) Exec value, as a launcher splits them:
// words apart at blanks, double quotes grouping, a backslash inside them
// taking the next character as it is, %% read as %. Field codes stay words.
QStringList execArguments(const QString& exec);

// The keys of the "[Desktop Entry]" group of the file at `path` with their
// values, unescaped; none when the file cannot be read.
std::optional<QHash<QString, QString>> readMainGroup(const QString& path);

// $XDG_DATA_HOME/applications
QString applicationsFolder();
// $XDG_DATA_HOME/icons/hicolor/<pixels>x<pixels>/apps/<iconName>.png
QString iconPath(const QString& iconName, int pixels);
// The square sizes installed for an application's icon.
const QList<int>& iconSizes();

} // namespace kestro::DesktopEntry
