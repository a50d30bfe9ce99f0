#include "spaces/Shared.h"

#include "platform/Log.h"
#include "spaces/SessionStore.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace kestro::Shared {

namespace {

// Their presence in the suite or the legacy domain marks an existing user.
const char* const kKnownKeys[] = {"migrated.v1",     "spaces",          "spaceApps",    "recentFolders",
                                  "projectLastUsed", "signingIdentity", "claudeCommand"};
// Copied from the legacy domain unless the suite has them already.
const char* const kCopiedKeys[] = {"spaces", "recentFolders", "claudeCommand", "showHiddenFiles", "autosave"};

void store(Defaults& suite, const QString& key, const QVariant& value) {
    const Status status = suite.setValue(key, value);
    if (!status)
        qCWarning(lcSpaces, "Couldn’t write the shared setting %s: %s", qUtf8Printable(key),
                  qUtf8Printable(status.error()));
}

QString legacyString(const QVariantMap& legacy, const char* key) {
    const QVariant v = legacy.value(QString::fromLatin1(key));
    return Defaults::isString(v) ? v.toString() : QString();
}

} // namespace

void adoptNewUserDefaults(const QVariantMap& legacy) {
    Defaults& suite = defaults();
    if (suite.boolValue(QStringLiteral("firstRun.checked")))
        return;
    // Set before the test, so the decision is taken at most once.
    store(suite, QStringLiteral("firstRun.checked"), true);
    for (const char* key : kKnownKeys) {
        const QString k = QString::fromLatin1(key);
        if (suite.contains(k) || legacy.contains(k))
            return;
    }
    store(suite, QStringLiteral("claudeCommand"), QStringLiteral("claude"));
    store(suite, QStringLiteral("firstRun.newUser"), true);
}

void migrateIfNeeded() {
    const QVariantMap legacy = Defaults::domain(QString::fromLatin1(kLegacyDomainName)).dictionaryRepresentation();
    adoptNewUserDefaults(legacy);

    Defaults& suite = defaults();
    if (suite.boolValue(QStringLiteral("migrated.v1")))
        return;

    for (const char* key : kCopiedKeys) {
        const QString k = QString::fromLatin1(key);
        if (!suite.contains(k) && legacy.contains(k))
            store(suite, k, legacy.value(k));
    }

    const QString root = legacyString(legacy, "session.root");
    if (!root.isNull()) {
        QStringList tabs;
        if (auto legacyTabs = Defaults::asStringList(legacy.value(QStringLiteral("session.tabs")))) {
            tabs = *legacyTabs;
        } else {
            const QStringList files =
                Defaults::asStringList(legacy.value(QStringLiteral("session.files"))).value_or(QStringList());
            for (const QString& file : files)
                tabs.append(QStringLiteral("file:") + file);
        }

        QVariantMap entry{{QStringLiteral("tabs"), tabs}};
        const QString activeTab = legacyString(legacy, "session.activeTab");
        const QString activeFile = legacyString(legacy, "session.active");
        if (!activeTab.isNull())
            entry.insert(QStringLiteral("active"), activeTab);
        else if (!activeFile.isNull())
            entry.insert(QStringLiteral("active"), QStringLiteral("file:") + activeFile);

        const QString key = SessionStore::key(root);
        if (!Defaults::isDictionary(suite.value(key)))
            store(suite, key, entry);
        store(suite, QStringLiteral("migrated.pendingLaunch"), root);
    }

    store(suite, QStringLiteral("migrated.v1"), true);
}

} // namespace kestro::Shared
