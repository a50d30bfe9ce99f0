#pragma once

#include <QString>

#include <optional>

namespace kestro {

// The colour scheme of a project's window: the desktop's own (`system`),
// light or dark. Stored as the case name.
enum class SpaceAppearance { system, light, dark };

namespace SpaceAppearances {
QString rawValue(SpaceAppearance appearance);
std::optional<SpaceAppearance> fromRawValue(const QString& raw);
} // namespace SpaceAppearances

} // namespace kestro
