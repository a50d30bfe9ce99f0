#include "chat/ChatIllustrations.h"

#include "chat/ChatMediaExtractor.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestro::ChatIllustrations {

namespace {

// How far into the markup the test for a whole document looks.
constexpr qsizetype kDocumentPrefix = 200;

bool isWholeDocument(const QString& trimmed) {
    const QString start = trimmed.left(kDocumentPrefix).toLower();
    return start.startsWith(QLatin1String("<!doctype")) || start.startsWith(QLatin1String("<html"));
}

// The cache folder, made owner-only when missing; an existing folder is
// brought back to owner-only.
Status ensureCacheFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Status::failure(QStringLiteral("Couldn’t make the folder that holds %1").arg(path));
    if (::mkdir(native.constData(), 0700) != 0) {
        const int error = errno;
        struct stat info {};
        if (error != EEXIST || ::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return Status::failure(QStringLiteral("Couldn’t make %1: %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(error == EEXIST ? ENOTDIR : error))));
        if ((info.st_mode & 07777) != 0700)
            ::chmod(native.constData(), 0700);
    }
    return {};
}

} // namespace

QString document(const QString& markup, ChatMedia::Kind kind) {
    const QString trimmed = markup.trimmed();
    if (kind == ChatMedia::Kind::html && isWholeDocument(trimmed))
        return trimmed;
    QString page;
    page.reserve(trimmed.size() + 512);
    page += QLatin1String("<!doctype html>\n"
                          "<html><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<style>\n"
                          ":root{color-scheme:light dark}\n"
                          "html,body{background:transparent;margin:0}\n"
                          "body{font:14px/1.45 -apple-system,BlinkMacSystemFont,sans-serif;color:CanvasText;"
                          "padding:12px}\n");
    if (kind == ChatMedia::Kind::svg)
        page += QLatin1String("body{display:flex;justify-content:center}svg{max-width:100%;height:auto}");
    page += QLatin1String("\n</style></head>\n<body>\n");
    page += trimmed;
    page += QLatin1String("\n</body></html>");
    return page;
}

QString imageMarkup(const QUrl& url) {
    // The fully encoded form carries no quote or angle bracket, so the
    // address cannot leave its attribute.
    return QLatin1String("<img src=\"") + url.toString(QUrl::FullyEncoded) + QLatin1String("\" alt=\"\">");
}

QString folder() { return Paths::supportFolder() + QLatin1String("/Illustrations"); }

Expected<QUrl> file(const QString& markup, ChatMedia::Kind kind) {
    const QString page = document(markup, kind);
    const QString cache = folder();
    const QString path = cache + QLatin1Char('/') + ChatMediaExtractor::stableHash(page) + QLatin1String(".html");
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(path);
    if (const Status made = ensureCacheFolder(cache); !made)
        return Expected<QUrl>::failure(made.error());
    if (const Status written = AtomicFile::write(path, page.toUtf8(), 0600); !written)
        return Expected<QUrl>::failure(written.error());
    return QUrl::fromLocalFile(path);
}

} // namespace kestro::ChatIllustrations
