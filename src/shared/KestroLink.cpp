#include "shared/KestroLink.h"

#include <QFileInfo>
#include <QUrlQuery>

namespace kestro {

KestroLink KestroLink::open(const QString& path) {
    KestroLink link;
    link.m_path = path;
    return link;
}

std::optional<KestroLink> KestroLink::parse(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) != 0
        || url.host().compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("path")))
        return std::nullopt;
    const QString path = query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    if (path.isEmpty() || !path.startsWith(u'/') || path.contains(QChar(u'\0')) || !QFileInfo::exists(path))
        return std::nullopt;
    return open(path);
}

QUrl KestroLink::url() const {
    const QByteArray value = QUrl::toPercentEncoding(m_path, QByteArrayLiteral("!$'()*,;:@/"));
    const QUrl url = QUrl::fromEncoded(QByteArray(scheme) + "://open?path=" + value, QUrl::StrictMode);
    return url.isValid() ? url : QUrl(QStringLiteral("kestro://open"));
}

std::optional<QString> KestroLink::projectName(const QString& raw) {
    const QString name = raw.trimmed();
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u':')
        || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

} // namespace kestro
