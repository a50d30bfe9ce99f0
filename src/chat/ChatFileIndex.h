#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace kestro {

// The files of a project folder that the composer offers after an "@":
// the walk that lists them, a memory of each folder's list for the life of
// the process, and their ranking against what was typed.
namespace ChatFileIndex {

// How many paths a folder's walk keeps.
constexpr int storedLimit = 20000;

// Entry names neither listed nor entered: version control, dependencies
// and build products.
bool isSkipped(const QString& name);

// The files under `folder`, relative to it with "/" between names, in walk
// order (depth first, each folder's entries as the system gives them), at
// most `limit`. Hidden entries (names starting with ".") and skipped names
// are left out with what they hold; symbolic links are listed as files and
// never followed; folders that cannot be read are passed over, and so are
// names that are not valid UTF-8, as no text could name them. Blocks on the
// disk: never on the main thread.
QStringList list(const QString& folder, int limit);

// At most `limit` of `paths` for the typed `query`, best first, ignoring
// case: a name starting with it, then a name holding it, then a path
// holding it, then a path holding its characters in order; shorter paths
// first within each, and the list's order where both are equal. An empty
// query gives the shortest paths.
QStringList matches(const QString& query, const QStringList& paths, int limit);

// Whether the characters of `query` occur in `text` in the same order.
bool isSubsequence(QStringView query, QStringView text);

// The list stored for `folder` (keyed exactly as given), if it was walked.
// Main thread only.
std::optional<QStringList> cached(const QString& folder);

// Hands the files of `folder` to `done` on the main thread: at once from
// the memory, else after a walk on a worker thread, whose result is kept
// first. Two walks of a folder that overlap both run; the later result is
// the one kept. Nothing is handed on once `receiver` is gone.
void files(const QString& folder, QObject* receiver, std::function<void(const QStringList&)> done);

} // namespace ChatFileIndex
} // namespace kestro
