#pragma once

#include "platform/Defaults.h"

namespace kestro::Shared {

// The settings domain that the host and every space app share.
inline constexpr char kSuiteName[] = "com.quillmoor.kestro.shared";
// The host's own domain, which held every setting before the shared suite
// existed. The migration only reads it.
inline constexpr char kLegacyDomainName[] = "com.quillmoor.kestro";

// The shared suite; when it cannot be used here (its folder or lock file
// cannot be created), the running bundle's own domain in its place.
Defaults& defaults();

} // namespace kestro::Shared
