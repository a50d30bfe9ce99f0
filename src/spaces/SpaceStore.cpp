#include "spaces/SpaceStore.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "spaces/Shared.h"

namespace kestro::SpaceStore {

namespace {
const QString kSpacesKey = QStringLiteral("spaces");
}

SpaceTheme load(const QString& folder) { return load(folder, stored()); }

QVariantMap stored() { return Shared::defaults().dictionary(kSpacesKey); }

SpaceTheme load(const QString& folder, const QVariantMap& stored) {
    const QVariant entry = stored.value(Paths::standardized(folder));
    if (Defaults::isData(entry)) {
        if (auto theme = SpaceTheme::fromJson(entry.toByteArray()))
            return *theme;
    }
    return SpaceTheme::automatic(folder);
}

void save(const SpaceTheme& theme, const QString& folder) {
    const QString key = Paths::standardized(folder);
    const std::optional<QByteArray> json = theme.toJson();
    const Status status = Shared::defaults().update(kSpacesKey, [&](const QVariant& stored) {
        QVariantMap spaces;
        // Entries of another kind are dropped; every well-formed one is kept.
        if (Defaults::isDictionary(stored)) {
            const QVariantMap old = stored.toMap();
            for (auto it = old.cbegin(); it != old.cend(); ++it)
                if (Defaults::isData(it.value()))
                    spaces.insert(it.key(), it.value());
        }
        if (json)
            spaces.insert(key, *json);
        else
            spaces.remove(key);
        return QVariant(spaces);
    });
    if (!status)
        qCWarning(lcSpaces, "Couldn’t save the space of %s: %s", qUtf8Printable(key), qUtf8Printable(status.error()));
}

} // namespace kestro::SpaceStore
