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

namespace {

QVariantMap entry(const QStringList& tabs, const std::optional<QString>& active) {
    QVariantMap entry{{QStringLiteral("tabs"), tabs}};
    if (active)
        entry.insert(QStringLiteral("active"), *active);
    return entry;
}

} // namespace

void save(const QStringList& tabs, const std::optional<QString>& active, const QString& folder) {
    warnIfFailed(lcSpaces, Shared::defaults().setValue(key(folder), entry(tabs, active)), "save the open tabs");
}

void saveCoalesced(const QStringList& tabs, const std::optional<QString>& active, const QString& folder) {
    warnIfFailed(lcSpaces, Shared::defaults().setValueCoalesced(key(folder), entry(tabs, active)),
                 "save the open tabs");
}

void flush() { warnIfFailed(lcSpaces, Shared::defaults().flush(), "save the open tabs"); }

} // namespace kestro::SessionStore
