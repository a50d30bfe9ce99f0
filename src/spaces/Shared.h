#pragma once

#include "platform/SharedDefaults.h"

#include <QString>
#include <QVariantMap>

namespace kestro::Shared {

// Brings the user's settings over from the legacy domain once, and decides
// whether the user is new. Called by every instance while its workspace is
// created, before it reads shared settings. Never fails.
void migrateIfNeeded();

// Takes the new-user decision once for the suite's lifetime: when no known
// key is present in the suite or in `legacy`, the user is new and gets the
// bare "claude" command line and "firstRun.newUser".
void adoptNewUserDefaults(const QVariantMap& legacy);

} // namespace kestro::Shared
