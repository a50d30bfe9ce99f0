/*
 * Builds the text of a desktop entry from an Entry and takes such a text apart again. Exec carries
 * two layers of escaping, and their order matters: render quotes each argument first and
 * value-escapes the joined line afterwards, so a reader undoes the value escapes (readMainGroup
 * does) before execArguments splits the words. The functions share no mutable state; the paths at
 * the end are built on Paths::dataHome().
 */
#include "platform/DesktopEntry.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"


#include <algorithm>

namespace kestro::DesktopEntry {

QString escapeValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        // Only a blank at the start needs \s: readMainGroup trims the raw value before unescaping
        // it, so a bare leading blank would be lost.
        case u' ':
            out += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" ");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += u'-';
            else
                out += c;
        }
    }
    return out;
}

QString quoteArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // none_of is true for an empty string, so emptiness is tested apart; unquoted, an empty
    // argument would vanish from the Exec line.
    const bool plain = !argument.isEmpty() && std::none_of(argument.begin(), argument.end(), [](QChar c) {
        return reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    // A percent sign alone doesn't force quotes: /opt/50%/app becomes /opt/50%%/app and stays
    // bare.
    if (plain)
        return QString(argument).replace(u'%', QLatin1String("%%"));
    QString out(u'"');
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

QByteArray render(const Entry& entry) {
    QStringList exec;
    for (const QString& a : entry.arguments)
        exec << quoteArgument(a);
    // Field codes bypass quoteArgument, which would turn %U into %%U, a literal percent sign
    // followed by U.
    if (!entry.fieldCodes.isEmpty())
        exec << entry.fieldCodes;

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.4\n");
    text += QStringLiteral("Name=") + escapeValue(entry.name) + u'\n';
    if (!entry.comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(entry.comment) + u'\n';
    if (!entry.icon.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(entry.icon) + u'\n';
    // The second layer doubles the backslashes quoting added: the argument a b$c is quoted as "a
    // b\$c" and stored as "a b\\$c".
    text += QStringLiteral("Exec=") + escapeValue(exec.join(u' ')) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    if (!entry.startupWMClass.isEmpty())
        text += QStringLiteral("StartupWMClass=") + escapeValue(entry.startupWMClass) + u'\n';
    if (!entry.categories.isEmpty())
        text += QStringLiteral("Categories=") + escapeValue(entry.categories) + u'\n';
    if (!entry.mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=") + escapeValue(entry.mimeTypes) + u'\n';
    return text.toUtf8();
}

QString unescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Advancing i consumes both characters of an escape, so the second backslash of a pair
        // can't begin another one: \\n gives a backslash and the letter n, not a newline.
        switch (value.at(++i).unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        // Unknown escapes keep their backslash, so \; comes through unchanged.
        default: out += c; out += value.at(i);
        }
    }
    return out;
}

QStringList execArguments(const QString& exec) {
    QStringList out;
    QString word;
    // Tracked apart from the word's text, so that "" still yields an empty argument.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
                word += c;
                ++i;
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            // A quote may open in the middle of a word without splitting it: a"b c"d is the single
            // word ab cd.
            quoted = true;
            inWord = true;
        } else {
            if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%')
                ++i;
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it out; text after an unclosed quote is also
    // delivered here.
    if (inWord)
        out << word;
    return out;
}

std::optional<QHash<QString, QString>> readMainGroup(const QString& path) {
    const Expected<QByteArray> bytes = RegularFile::read(path);
    if (!bytes)
        return std::nullopt;
    QHash<QString, QString> values;
    bool inMain = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches collection off, so the Name or Exec of a later group
            // can't mix with the main one.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without an equals sign (-1) and those with an empty key (0).
        if (!inMain || equals < 1)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key wins. Trimming comes before unescaping, so a blank written
        // as \s survives.
        if (!values.contains(key))
            values.insert(key, unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QString applicationsFolder() { return Paths::dataHome() + QStringLiteral("/applications"); }

QString iconPath(const QString& iconName, int pixels) {
    return QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png").arg(Paths::dataHome()).arg(pixels).arg(iconName);
}

const QList<int>& iconSizes() {
    static const QList<int> sizes{16, 32, 48, 64, 128, 256, 512};
    return sizes;
}

} // namespace kestro::DesktopEntry
