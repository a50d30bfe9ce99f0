#include "files/FileNode.h"

#include "files/FileKind.h"
#include "platform/AtomicFile.h"
#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace kestro {

namespace {

// Natural order: case-insensitive, runs of digits by their value.
// The C locale collates by code point; there names sort as in English.
QCollator nameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

FileNode::FileNode(const QString& url, bool isDirectory, bool showHidden)
    : m_url(PathText::standardized(url)), m_isDirectory(isDirectory), m_showHidden(showHidden) {}

const QSet<QString>& FileNode::alwaysHidden() {
    static const QSet<QString> names = {".DS_Store", ".git", ".build", ".swiftpm"};
    return names;
}

std::optional<QList<FileNode::Ptr>> FileNode::children() const {
    if (!m_isDirectory)
        return std::nullopt;
    if (!m_cachedChildren)
        m_cachedChildren = contents(m_url, m_showHidden, &m_listingError, &m_isGone);
    return m_cachedChildren;
}

QString FileNode::symbol() const {
    // Linux has no packages: a folder is a folder, whatever its name.
    return FileKind::of(m_url, m_isDirectory).symbol();
}

QList<FileNode::Ptr> FileNode::contents(const QString& folder, bool showHidden, QString* error, bool* gone) {
    // Qt lists a folder it cannot open as an empty one: the folder is
    // opened here first to tell the two apart.
    if (DIR* dir = ::opendir(PathText::bytes(folder).constData())) {
        ::closedir(dir);
    } else {
        const int reason = errno;
        if (gone)
            *gone = reason == ENOENT;
        if (error && reason != ENOENT) {
            QString text = QString::fromLocal8Bit(std::strerror(reason));
            if (!text.isEmpty())
                text[0] = text[0].toLower();
            *error = text;
        }
        return {};
    }
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden)
        filters |= QDir::Hidden;
    // A folder whose own path is not UTF-8 has no listing Qt can read.
    const QFileInfoList entries =
        PathText::isEncoded(folder) ? QFileInfoList() : QDir(folder).entryInfoList(filters, QDir::Unsorted);

    struct Entry {
        Ptr node;
        QCollatorSortKey key;
    };
    const QCollator collator = nameCollator();
    std::vector<Entry> listed;
    listed.reserve(static_cast<size_t>(entries.size()));
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        // What a killed save left waits for the folder's next write to go.
        if (alwaysHidden().contains(name) || AtomicFile::isTemporary(name))
            continue;
        // A link is shown as a file, as the link itself is not a folder.
        const bool isDirectory = info.isDir() && !info.isSymLink();
        listed.push_back({std::make_shared<FileNode>(info.absoluteFilePath(), isDirectory, showHidden),
                          collator.sortKey(name)});
    }
    // Names that are not UTF-8 are left out of Qt's listing: they are
    // listed by their bytes, in their lossless form, and sorted by the name
    // they show.
    const bool encoded = PathText::isEncoded(folder);
    for (const QString& path : encoded ? PathText::allEntries(folder) : PathText::undecodableEntries(folder)) {
        const QString name = PathText::displayName(path);
        if ((name.startsWith(u'.') && !showHidden) || alwaysHidden().contains(name) || AtomicFile::isTemporary(name))
            continue;
        struct stat info {};
        const bool isDirectory = ::lstat(PathText::bytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        listed.push_back({std::make_shared<FileNode>(path, isDirectory, showHidden), collator.sortKey(name)});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Entry& a, const Entry& b) {
        if (a.node->isDirectory() != b.node->isDirectory())
            return a.node->isDirectory();
        return a.key.compare(b.key) < 0;
    });

    QList<Ptr> nodes;
    nodes.reserve(static_cast<qsizetype>(listed.size()));
    for (Entry& entry : listed)
        nodes.append(std::move(entry.node));
    return nodes;
}

} // namespace kestro
