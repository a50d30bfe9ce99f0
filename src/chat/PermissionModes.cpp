#include "chat/PermissionModes.h"

namespace kestro::PermissionModes {

const QList<Mode>& all() {
    static const QList<Mode> modes = {
        {QStringLiteral("default"), QStringLiteral("Ask"), QStringLiteral("Ask before editing files or running commands"),
         QStringLiteral("hand.raised")},
        {QStringLiteral("acceptEdits"), QStringLiteral("Accept Edits"),
         QStringLiteral("Edit files freely, ask before commands"), QStringLiteral("pencil")},
        {QStringLiteral("plan"), QStringLiteral("Plan"), QStringLiteral("Look and plan, change nothing until you approve"),
         QStringLiteral("map")},
        {QStringLiteral("bypassPermissions"), QStringLiteral("Bypass"), QStringLiteral("Run everything without asking"),
         QStringLiteral("bolt")},
    };
    return modes;
}

} // namespace kestro::PermissionModes
