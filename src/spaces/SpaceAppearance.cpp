#include "spaces/SpaceAppearance.h"

#include "platform/EnumNames.h"

namespace kestro::SpaceAppearances {

namespace {

constexpr std::pair<SpaceAppearance, const char*> kRows[] = {
    {SpaceAppearance::system, "system"},
    {SpaceAppearance::light, "light"},
    {SpaceAppearance::dark, "dark"},
};
constexpr EnumNames kNames(kRows);

} // namespace

QString rawValue(SpaceAppearance appearance) { return kNames.name(appearance); }

std::optional<SpaceAppearance> fromRawValue(const QString& raw) { return kNames.value(raw); }

} // namespace kestro::SpaceAppearances
