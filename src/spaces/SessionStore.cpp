#include "spaces/SessionStore.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SharedDefaults.h"

namespace kestro::SessionStore {

QString key(const QString& folder) { return QStringLiteral("session:") + Paths::standardized(folder); }

Session load(const QString& folder) {
    const QVariantMap entry = Shared::defaults().dictionary(key(folder));
    Session session;
    session.tabs = Defaults::asStringList(entry.value(QStringLiteral("tabs"))).value_or(QStringList());
    const QVariant active = entry.value(QStringLiteral("active"));
    if (Defaults::isString(active))
        session.active = active.toString();
    return session;
}

void save(const QStringList& tabs, const std::optional<QString>& active, const QString& folder) {
    QVariantMap entry{{QStringLiteral("tabs"), tabs}};
    if (active)
        entry.insert(QStringLiteral("active"), *active);
    const Status status = Shared::defaults().setValue(key(folder), entry);
    if (!status)
        qCWarning(lcSpaces, "Couldn’t save the open tabs: %s", qUtf8Printable(status.error()));
}

} // namespace kestro::SessionStore
