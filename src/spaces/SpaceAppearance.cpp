#include "spaces/SpaceAppearance.h"

namespace kestro::SpaceAppearances {

namespace {
const char* const kRaw[] = {"system", "light", "dark"};
}

QString rawValue(SpaceAppearance appearance) { return QString::fromLatin1(kRaw[int(appearance)]); }

std::optional<SpaceAppearance> fromRawValue(const QString& raw) {
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(kRaw[i]))
            return SpaceAppearance(i);
    return std::nullopt;
}

} // namespace kestro::SpaceAppearances
