#include "platform/PathText.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace kestro::PathText {

namespace {
const QString kPrefix = QStringLiteral("file://");
} // namespace

QString lossless(const QByteArray& path) {
    const QString text = QString::fromUtf8(path);
    // An invalid byte such as 0xFF decodes to U+FFFD, which encodes back as three other bytes, so
    // the round trip shows the loss.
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

namespace {

std::optional<struct stat> statOf(const QString& path) {
    struct stat info {};
    // stat follows links, so a link whose target is missing counts as not there.
    if (path.isEmpty() || ::stat(bytes(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

bool exists(const QString& path) { return statOf(path).has_value(); }

bool isFolder(const QString& path) {
    const auto info = statOf(path);
    return info && S_ISDIR(info->st_mode);
}

QString displayName(const QString& path) {
    // For display only: undecodable bytes turn into replacement characters, and the name no longer
    // leads back to the file.
    return QFileInfo(QFile::decodeName(bytes(standardized(path)))).fileName();
}

QString child(const QString& folder, const QByteArray& name) {
    const QByteArray at = bytes(standardized(folder));
    // Only the root still ends in a slash after cleaning; a second one would give "//name".
    return lossless(at.endsWith('/') ? at + name : at + '/' + name);
}

QString folderOf(const QString& path) {
    const QByteArray at = bytes(standardized(path));
    const qsizetype slash = at.lastIndexOf('/');
    // For "/a/b" the last slash is at 2, which gives "/a"; for "/a" it is at 0, and the folder is
    // the root itself.
    return lossless(slash <= 0 ? QByteArray("/") : at.left(slash));
}

QByteArray nameBytes(const QString& path) {
    const QByteArray at = bytes(standardized(path));
    return at.mid(at.lastIndexOf('/') + 1);
}

namespace {

// The lossless paths of the items in `folder` whose names pass `wanted`,
// ordered by their bytes.
template <typename Wanted>
QStringList entries(const QString& folder, Wanted wanted) {
    const QByteArray base = bytes(standardized(folder));
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.constData()), ::closedir);
    // A folder that cannot be opened gives the same empty list as one without matching entries.
    if (!dir)
        return {};
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && wanted(name))
            names.append(name);
    }
    // readdir returns names in no particular order.
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QByteArray& name : names)
        paths.append(lossless((base.endsWith('/') ? base : base + '/') + name));
    return paths;
}

} // namespace

QStringList undecodableEntries(const QString& folder) {
    // The same round trip as in lossless(), so these are exactly the entries whose paths come back
    // encoded.
    return entries(folder, [](const QByteArray& name) { return QString::fromUtf8(name).toUtf8() != name; });
}

QStringList allEntries(const QString& folder) {
    return entries(folder, [](const QByteArray&) { return true; });
}

// Walks the path from the root, one name at a time. A name that exists as written is taken at
// once; otherwise the folder is searched for the one entry that decodes to the same text, so a
// name shown with a replacement character finds its real bytes.
std::optional<QString> resolved(const QString& shown) {
    if (!shown.startsWith(u'/'))
        return std::nullopt;
    if (isEncoded(shown) || exists(shown))
        return exists(shown) ? std::optional(lossless(bytes(shown))) : std::nullopt;
    QByteArray path;
    for (const QString& name : shown.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray folder = path.isEmpty() ? QByteArrayLiteral("/") : path;
        const QByteArray direct = path + '/' + QFile::encodeName(name);
        struct stat info {};
        // lstat looks at the entry itself, so a link is accepted by its name even when its target
        // is missing.
        if (::lstat(direct.constData(), &info) == 0) {
            path = direct;
            continue;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
        if (!dir)
            return std::nullopt;
        std::optional<QByteArray> match;
        while (const dirent* entry = ::readdir(dir.get())) {
            const QByteArray raw(entry->d_name);
            if (QFile::decodeName(raw) != name)
                continue;
            if (match)
                return std::nullopt; // two names read alike: which one is unknown
            match = raw;
        }
        if (!match)
            return std::nullopt;
        // The raw bytes go into the path, since the next folder opens only under its real name.
        path += '/' + *match;
    }
    return lossless(path.isEmpty() ? QByteArrayLiteral("/") : path);
}

} // namespace kestro::PathText
