#pragma once

#include "platform/Defaults.h"

#include <QString>
#include <QVariantMap>

namespace kestro::Shared {

// The settings domain that the host and every space app share.
inline constexpr char kSuiteName[] = "com.quillmoor.kestro.shared";
// The host's own domain, which held every setting before the shared suite
// existed. The migration only reads it.
inline constexpr char kLegacyDomainName[] = "com.quillmoor.kestro";

// The shared suite; when it cannot be used here (its folder or lock file
// cannot be created), the running bundle's own domain in its place.
Defaults& defaults();

// Brings the user's settings over from the legacy domain once, and decides
// whether the user is new. Called by every instance while its workspace is
// created, before it reads shared settings. Never fails.
void migrateIfNeeded();

// Takes the new-user decision once for the suite's lifetime: when no known
// key is present in the suite or in `legacy`, the user is new and gets the
// bare "claude" command line and "firstRun.newUser".
void adoptNewUserDefaults(const QVariantMap& legacy);

} // namespace kestro::Shared
