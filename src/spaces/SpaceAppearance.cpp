#include "spaces/SpaceAppearance.h"

#include "platform/EnumNames.h"

namespace kestro::SpaceAppearances {

namespace {

constexpr std::pair<SpaceAppearance, const char*> kAppearanceRows[] = {
    {SpaceAppearance::system, "system"},
    {SpaceAppearance::light, "light"},
    {SpaceAppearance::dark, "dark"},
};
constexpr EnumNames kAppearanceNames(kAppearanceRows);

} // namespace

QString rawValue(SpaceAppearance appearance) { return kAppearanceNames.name(appearance); }

std::optional<SpaceAppearance> fromRawValue(const QString& raw) { return kAppearanceNames.value(raw); }

} // namespace kestro::SpaceAppearances
