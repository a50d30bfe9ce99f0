/*
 * Translates between link values and their URLs. The factories fill in the fields their kind
 * needs, url() writes those as a query, and parse() reads a query back through the same factories
 * after checking it. Names from outside go through projectName(), so a parsed link carries the
 * trimmed form.
 */
#include "shared/KestroLink.h"

#include "platform/VisibleText.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrlQuery>

namespace kestro {

namespace {

// Longer than four paths of the longest length Linux allows, percent-encoded
// three bytes to a character: nothing we write comes near it.
constexpr qsizetype kLongestLink = 64 * 1024;

// The listed characters stay readable, while "&", "=", "+", "#" and "%" are escaped. Unescaped,
// they would split the value, end the query or be read as part of an escape.
QByteArray encodedLinkValue(const QString& value) {
    // toPercentEncoding leaves letters, digits and "-._~" as they are and
    // writes uppercase escapes.
    return QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/"));
}

// Tab to carriage return and U+0085 are control characters in Unicode, so the separator categories
// alone would miss them.
bool isNameBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || QChar::category(c) == QChar::Separator_Space
        || QChar::category(c) == QChar::Separator_Line || QChar::category(c) == QChar::Separator_Paragraph;
}

} // namespace

KestroLink KestroLink::open(const QString& path) { return KestroLink(Kind::open, path, {}, {}, {}); }

KestroLink KestroLink::reveal(const QString& pane, const QString& path) {
    return KestroLink(Kind::reveal, path, pane, {}, {});
}

KestroLink KestroLink::newProject(const QString& name) { return KestroLink(Kind::newProject, {}, {}, name, {}); }

KestroLink KestroLink::resume(const QString& path, const QUuid& session) {
    return KestroLink(Kind::resume, path, {}, {}, session);
}

std::optional<KestroLink> KestroLink::parse(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Measured on the encoded text, before the query is split and its values are copied.
    if (url.query(QUrl::FullyEncoded).size() > kLongestLink)
        return std::nullopt;
    QHash<QString, QString> values;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Skipping empty values here means that one does not wipe out an earlier member:
        // "path=/a&path=" still gives "/a".
        if (!value.isEmpty())
            values.insert(name, value);
    }
    const QString host = url.host().toLower();
    const auto value = [&](const char* name) { return values.value(QLatin1String(name)); };
    const auto has = [&](const char* name) { return values.contains(QLatin1String(name)); };
    if (host == QLatin1String("open")) {
        if (has("path"))
            return open(value("path"));
    } else if (host == QLatin1String("reveal")) {
        if (has("pane") && has("path"))
            return reveal(value("pane"), value("path"));
    } else if (host == QLatin1String("new")) {
        // A missing name reads as an empty string, which projectName() refuses, so no separate
        // check is needed.
        if (const auto name = projectName(value("name")))
            return newProject(*name);
    } else if (host == QLatin1String("resume")) {
        // QUuid::fromString also reads other spellings, such as one in braces, so the pattern
        // narrows the input to the hyphenated form first.
        static const QRegularExpression uuidForm(QStringLiteral(
            "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
        const QString path = value("path");
        const QString session = value("session");
        if (path.startsWith(u'/') && uuidForm.match(session).hasMatch())
            return resume(path, QUuid::fromString(session));
    }
    return std::nullopt;
}

QUrl KestroLink::url() const {
    QByteArray query;
    const auto add = [&query](const char* name, const QString& value) {
        if (!query.isEmpty())
            query += '&';
        query += name;
        query += '=';
        query += encodedLinkValue(value);
    };
    QByteArray host;
    switch (m_kind) {
    case Kind::open:
        host = "open";
        add("path", m_path);
        break;
    case Kind::reveal:
        host = "reveal";
        add("pane", m_pane);
        add("path", m_path);
        break;
    case Kind::newProject:
        host = "new";
        add("name", m_name);
        break;
    case Kind::resume:
        host = "resume";
        add("path", m_path);
        add("session", m_session.toString(QUuid::WithoutBraces).toLower());
        break;
    }
    const QUrl url = QUrl::fromEncoded(QByteArray(scheme) + "://" + host + '?' + query, QUrl::StrictMode);
    // Strict parsing rejects a malformed URL instead of repairing it. The fallback has no path, so
    // parse() answers none for it.
    return url.isValid() ? url : QUrl(QStringLiteral("kestro://open"));
}

std::optional<QString> KestroLink::projectName(const QString& raw) {
    // Every blank lies in the basic plane, so code units serve.
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end && isNameBlank(raw[begin].unicode()))
        ++begin;
    while (end > begin && isNameBlank(raw[end - 1].unicode()))
        --end;
    // The emptiness test must come first, since raw[begin] would lie past the end. The dot is
    // looked for after trimming: "  .git" is refused too, while " my app " becomes "my app" with
    // its inner space kept.
    if (begin == end || raw[begin] == u'.')
        return std::nullopt;
    const QString name = raw.mid(begin, end - begin);
    if (name.contains(u'/') || name.contains(u':') || VisibleText::hasHidden(name))
        return std::nullopt;
    return name;
}

} // namespace kestro
