#pragma once

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kestro {

// One file or folder of the project tree. A folder lists its own directory
// the first time its children are asked for and keeps that listing for the
// rest of its life; freshness comes from replacing the whole tree. Used on
// the main thread.
class FileNode {
public:
    using Ptr = std::shared_ptr<FileNode>;

    // `url` is kept clean and absolute. `isDirectory` is true for a folder the
    // tree can open; `showHidden` lists dot files, and children inherit it.
    FileNode(const QString& url, bool isDirectory, bool showHidden);

    // The item's absolute path; also its identity.
    const QString& url() const { return m_url; }
    const QString& id() const { return m_url; }
    bool isDirectory() const { return m_isDirectory; }
    bool showHidden() const { return m_showHidden; }

    // Nothing for a file; a folder's listing, read from disk on the first call
    // only.
    std::optional<QList<Ptr>> children() const;
    // Why the folder's listing is empty though the folder may hold items
    // ("permission denied"); empty when it was read, or not yet asked for.
    const QString& listingError() const { return m_listingError; }
    // The folder was not there when it was listed (moved or deleted since).
    bool isGone() const { return m_isGone; }
    // The name of the node's icon symbol.
    QString symbol() const;

    // One level of a folder: hidden entries only when asked, the names in
    // `alwaysHidden()` and the temporaries of writes never; folders first,
    // then natural, case-insensitive name order. Trouble gives an empty list,
    // and its reason in `error` (none for a folder that is gone: a listing
    // follows its removal; `gone` tells that case).
    static QList<Ptr> contents(const QString& folder, bool showHidden, QString* error = nullptr,
                               bool* gone = nullptr);
    static const QSet<QString>& alwaysHidden();

    friend bool operator==(const FileNode& a, const FileNode& b) { return a.m_url == b.m_url; }

private:
    QString m_url;
    bool m_isDirectory;
    bool m_showHidden;
    mutable std::optional<QList<Ptr>> m_cachedChildren;
    mutable QString m_listingError;
    mutable bool m_isGone = false;
};

inline size_t qHash(const FileNode& node, size_t seed = 0) { return qHash(node.url(), seed); }

} // namespace kestro
