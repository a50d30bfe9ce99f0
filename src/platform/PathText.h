#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::PathText {

// A path's bytes as text without loss: the text itself when the bytes are
// valid UTF-8; otherwise (as text they would read with replacement
// characters, and two such names could read alike) a "file://" URL with
// every byte but ASCII letters, digits and "/-._~" percent-encoded.
QString lossless(const QByteArray& path);
// Whether `text` is such a URL, the form of a name that is not UTF-8.
bool isEncoded(const QString& text);
// The bytes of a path given as text or in its lossless form.
QByteArray bytes(const QString& text);
// Paths::standardized, for a path in either form; an encoded path stays
// encoded.
QString standardized(const QString& path);
// Whether the path, given in either form, names something on disk (a
// folder, for isFolder).
bool exists(const QString& path);
bool isFolder(const QString& path);
// The file name for display: invalid bytes read as replacement characters.
QString displayName(const QString& path);
// `name` (its bytes) in `folder`, each given in either form; the result in
// the lossless form.
QString child(const QString& folder, const QByteArray& name);
// The folder holding `path` (in either form), in the lossless form.
QString folderOf(const QString& path);
// The name of `path` (in either form) as its bytes.
QByteArray nameBytes(const QString& path);

// The items in `folder` (given in either form) whose names are not UTF-8,
// in their lossless form, ordered by their bytes. Qt's own listings leave
// such names out.
QStringList undecodableEntries(const QString& folder);
// Every item in `folder`, so, for a folder whose own path is not UTF-8.
QStringList allEntries(const QString& folder);

// The lossless form of the item that `shown`, an absolute path as Qt lists
// it (invalid bytes of names read as U+FFFD), stands for: the path itself
// when it exists; otherwise each name that does not exist is matched
// against the raw names in its folder. None when nothing, or more than one
// item, reads as `shown`.
std::optional<QString> resolved(const QString& shown);

} // namespace kestro::PathText
