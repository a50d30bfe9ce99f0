#pragma once

#include "platform/Expected.h"

#include <QString>

namespace kestro::SpaceApps {

// Builds or refreshes the space app of `folder` and returns its bundle path.
Expected<QString> install(const QString& folder, bool whileRunning);

// Renders the default space icon (no name, the brand mark colour) into `path`.
Status writeDefaultIcon(const QString& path);

} // namespace kestro::SpaceApps
