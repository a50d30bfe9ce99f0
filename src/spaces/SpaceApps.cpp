#include "spaces/SpaceApps.h"

namespace kestro::SpaceApps {

Expected<QString> install(const QString& folder, bool /*whileRunning*/) {
    return Expected<QString>::failure(
        QStringLiteral("space apps are not built into this version (%1)").arg(folder));
}

Status writeDefaultIcon(const QString& path) {
    return Status::failure(
        QStringLiteral("the icon renderer is not built into this version (%1)").arg(path));
}

} // namespace kestro::SpaceApps
