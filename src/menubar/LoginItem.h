#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace kestro {

// Whether the host starts when the user logs in.
enum class LoginItemStatus {
    NotRegistered,
    Enabled,
    // Kept for the panel's sake; the desktop never asks to approve an
    // autostart entry, so it is never read on Linux.
    RequiresApproval,
    // The entry names an executable that is not there (the build moved).
    NotFound,
};

// The host's login item: an XDG autostart entry whose Exec starts the host
// with KESTRO_LAUNCHED_AT_LOGIN=1.
namespace LoginItem {

// $XDG_CONFIG_HOME/autostart/com.quillmoor.kestro.desktop
QString entryPath();

// The entry that starts `executable` at login.
QByteArray entryText(const QString& executable);

// Enabled when the entry is there, is not hidden and names an executable
// that exists; not registered without it (or hidden); not found when the
// executable is missing or the entry cannot be read.
LoginItemStatus status(const QString& path = entryPath());

// Writes the entry for `executable` (its folder made as needed).
Status enable(const QString& executable, const QString& path = entryPath());
// Removes the entry; nothing to do when it is not there.
Status disable(const QString& path = entryPath());

} // namespace LoginItem
} // namespace kestro
