#include "files/FileNode.h"

#include "files/FileKind.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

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
    : m_url(Paths::standardized(url)), m_isDirectory(isDirectory), m_showHidden(showHidden) {}

const QSet<QString>& FileNode::alwaysHidden() {
    static const QSet<QString> names = {".DS_Store", ".git", ".build", ".swiftpm"};
    return names;
}

std::optional<QList<FileNode::Ptr>> FileNode::children() const {
    if (!m_isDirectory)
        return std::nullopt;
    if (!m_cachedChildren)
        m_cachedChildren = contents(m_url, m_showHidden);
    return m_cachedChildren;
}

QString FileNode::symbol() const {
    // Linux has no packages: a folder is a folder, whatever its name.
    return FileKind::of(m_url, m_isDirectory).symbol();
}

QList<FileNode::Ptr> FileNode::contents(const QString& folder, bool showHidden) {
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden)
        filters |= QDir::Hidden;
    const QFileInfoList entries = QDir(folder).entryInfoList(filters, QDir::Unsorted);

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
