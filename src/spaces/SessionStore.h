#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::SessionStore {

// A folder's open tabs as tokens ("file:<path>", "web:<url>", older entries
// may hold "chat:<id>"), in tab order, and the active tab's token. The store
// does not interpret the tokens.
struct Session {
    QStringList tabs;
    std::optional<QString> active;
};

// The shared-suite key of a folder's entry: "session:" and the standardized path.
QString key(const QString& folder);

// The folder's saved session; no tabs and no active tab when nothing usable
// is stored. Each part is read on its own: a bad "tabs" keeps a good "active".
Session load(const QString& folder);

// Replaces the folder's entry. Without an active token the entry holds no "active".
void save(const QStringList& tabs, const std::optional<QString>& active, const QString& folder);
// Replaces the entry as save() does, written once changes have rested a
// moment (tab switches come in bursts) and before the application quits;
// this process reads the new entry at once.
void saveCoalesced(const QStringList& tabs, const std::optional<QString>& active, const QString& folder);
// Writes now what saveCoalesced (or another coalesced write to the shared
// suite) still holds back.
void flush();

} // namespace kestro::SessionStore
