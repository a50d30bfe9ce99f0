#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace kestro::AtomicFile {

// Whom a file belongs to. A new file that takes an old one's place is given
// the old one's owner and group, as far as this process may give them, and
// its extended attributes (its access control list among them).
struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Whether this process may give a file it makes to `owner`: its own user and
// one of its groups, or any with the capability to change owners.
bool canGive(const Owner& owner);

// Writes `data` to `path` so that readers see either the old file or the
// whole new one: a temporary file in the same folder, fsync, rename over the
// target, fsync of the folder. The new file gets `mode`; 0600 by default,
// because most of what we write holds a user's text. The temporary file has
// no name while it is written and gets one only just before the rename, so
// a write that is killed almost never leaves anything behind; what one does
// leave has a temporary's name (isTemporary), and the next write in that
// folder removes it.
Status write(const QString& path, const QByteArray& data, unsigned mode = 0600);

// The same, for a file another program may change meanwhile: just before the
// rename `stillCurrent` is asked whether the target is still the one the data
// was made from; when it answers false nothing is replaced and the result is
// a failure with `*stale` set. With an `owner`, the new file is given that
// owner and group (see canGive), and the extended attributes of the file at
// `path`, before it takes the target's place.
Status write(const QString& path, const QByteArray& data, unsigned mode,
             const std::function<bool()>& stillCurrent, bool* stale, std::optional<Owner> owner = std::nullopt);

// The same, closing the gap between that look and the rename. The new file
// takes the old one's place in one step, and `wasExpected` is then asked,
// with a descriptor open on the file that was swapped out, whether that is
// the file the data was made from. When it answers false, or the target is
// gone, the old file is put back, nothing is replaced, and the result is a
// failure with `*stale` set; when the old file cannot be put back (the
// target went away in between), it is kept beside the target as
// "<name>.kestro-kept.<6 letters or digits>" and the failure says where.
// `wasExpected` is asked once more after the folder is synced when the old
// file changed meanwhile (a writer that had it open just before the swap);
// its content is then put back, with the same result.
Status replace(const QString& path, const QByteArray& data, unsigned mode,
               const std::function<bool(int fd)>& wasExpected, bool* stale, std::optional<Owner> owner = std::nullopt);

// Writes `data` into the regular file at `path` itself, for a file that must
// stay the file it is: one with other hard links, which a new file in its
// place would part from. Not atomic: a reader may meanwhile see the new text
// followed by the end of the old one. Room for the data is claimed first, so
// that a full disk or a size limit fails before any byte changes. The file
// keeps its owner and permissions. `wasExpected`, when given, is first asked
// with a descriptor open on the file whether it is the file the data was made
// from; when it answers false nothing is written and the result is a failure
// with `*stale` set.
Status writeInPlace(const QString& path, const QByteArray& data, const std::function<bool(int fd)>& wasExpected,
                    bool* stale);

// Whether a file name (without its folder) is one that a write gives its
// temporary file: ".<name>.kestro-tmp.<process id>.<6 letters or digits>".
// Listings of a user's folders leave such files out.
bool isTemporary(QByteArrayView name);
bool isTemporary(const QString& name);

} // namespace kestro::AtomicFile
