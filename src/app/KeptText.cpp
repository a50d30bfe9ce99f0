/*
 * Keeps, per project folder, a list of original and kept file pairs in the shared settings.
 * Entries gather through record and can be read with unseen as often as needed; reading removes
 * nothing, so a caller shows them first and calls markSeen afterwards.
 */
#include "app/KeptText.h"

#include "platform/Log.h"
#include "platform/SharedDefaults.h"
#include "spaces/SessionStore.h"

#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace kestro::KeptText {

namespace {

const QString kOriginal = QStringLiteral("original");
const QString kKept = QStringLiteral("kept");

QString keyOf(const QString& folder) { return SessionStore::key(folder) + QStringLiteral(".keptText"); }

} // namespace

void record(const QString& folder, const QList<Entry>& entries) {
    if (folder.isEmpty() || entries.isEmpty())
        return;
    // Appends to the stored list, so entries from an earlier signal that were not yet shown
    // survive. A missing value converts to an empty list, which makes the first record work the
    // same way.
    const Status stored = Shared::defaults().update(keyOf(folder), [&](const QVariant& current) {
        QVariantList list = current.toList();
        for (const Entry& e : entries)
            list << QVariantMap{{kOriginal, e.original}, {kKept, e.kept}};
        return QVariant(list);
    });
    warnIfFailed(lcApp, stored, "remember where unsaved text was kept");
}

QList<Entry> unseen(const QString& folder) {
    QList<Entry> entries;
    if (folder.isEmpty())
        return entries;
    for (const QVariant& v : Shared::defaults().value(keyOf(folder)).toList()) {
        const QVariantMap m = v.toMap();
        const Entry e{m.value(kOriginal).toString(), m.value(kKept).toString()};
        // Entries whose kept file has since been moved or deleted are passed over, but stay stored
        // until markSeen.
        if (!e.kept.isEmpty() && QFileInfo(e.kept).isFile())
            entries << e;
    }
    return entries;
}

void markSeen(const QString& folder) {
    if (folder.isEmpty())
        return;
    warnIfFailed(lcApp, Shared::defaults().remove(keyOf(folder)), "forget where unsaved text was kept");
}

} // namespace kestro::KeptText
