#include "shared/KestroLink.h"

namespace kestro {

KestroLink KestroLink::open(const QString& path) {
    KestroLink link;
    link.m_path = path;
    return link;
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
