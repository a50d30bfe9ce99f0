#include "platform/PathText.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kestro::PathText {

namespace {
const QString kPrefix = QStringLiteral("file://");
} // namespace

QString lossless(const QByteArray& path) {
    const QString text = QString::fromUtf8(path);
    if (text.toUtf8() == path)
        return text;
    return kPrefix + QString::fromLatin1(path.toPercentEncoding("/", {}));
}

bool isEncoded(const QString& text) { return text.startsWith(kPrefix); }

QByteArray bytes(const QString& text) {
    if (isEncoded(text))
        return QByteArray::fromPercentEncoding(QStringView(text).sliced(kPrefix.size()).toLatin1());
    return QFile::encodeName(text);
}

QString standardized(const QString& path) {
    if (!isEncoded(path))
        return Paths::standardized(path);
    // Cleaned byte for byte: Latin-1 maps each byte to one character.
    QByteArray raw = bytes(path);
    if (!raw.startsWith('/'))
        raw = QFile::encodeName(QDir::currentPath()) + '/' + raw;
    return lossless(QDir::cleanPath(QString::fromLatin1(raw)).toLatin1());
}

} // namespace kestro::PathText
