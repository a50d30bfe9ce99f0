#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// A settings domain: named values kept in one JSON file,
// $XDG_CONFIG_HOME/kestro/<domain>.json, shared by every process that opens
// the same domain (the host, each space app).
//
//   Defaults& own = Defaults::standard();            // the running bundle's domain
//   Defaults& suite = Defaults::domain("com.quillmoor.kestro.shared");
//   suite.setValue("claudeCommand", QStringLiteral("claude"));
//   QString cmd = suite.string("claudeCommand");     // null when absent or not a string
//   suite.update("spaces", [&](const QVariant& old) {  // read-modify-write of one key
//       QVariantMap all = old.toMap();
//       all.insert(folder, json);
//       return QVariant(all);
//   });
//
// Keys are stored verbatim (they may hold paths, dots and colons). Values keep
// their type when read back:
//   bool                        -> bool
//   integers, floating numbers  -> qlonglong when integral and stored as such, else double
//   QString                     -> QString
//   QByteArray (data)           -> QByteArray (stored as base64)
//   QVariantList, QStringList   -> QVariantList of these values
//   QVariantMap, QVariantHash   -> QVariantMap of these values
// Other types (dates, colours …) are refused by setValue; store them as one of
// the above (a date as seconds since 1970, say).
//
// Reading never touches the lock: a value is read from a cache that is
// reloaded whenever the file changed on disk (checked with one stat per
// read), so another process's write is seen on the next read.
//
// Every write (setValue, remove, update) is a read-modify-write of one key
// under an exclusive flock on <domain>.lock, ending in an atomic replace of
// the data file (mode 0600). Two processes that write different keys at the
// same moment therefore both keep their key, and update() lets a dictionary
// that several processes extend (one entry per folder, say) lose no entry.
//
// A data file that is not a JSON object, or that cannot be read, is moved
// aside to <domain>.json.corrupt-<time> (never overwritten) with one warning
// in the log, and the domain starts again empty.
//
// A setting that one gesture changes many times (a seam being dragged) is
// stored with setValueCoalesced: the value is written once the key has been
// left alone for a moment, before the application quits, when it stops being
// the active application, and when the domain goes. Until then every read in
// this process answers the pending value, and a setValue, remove or update of
// the key takes it over, so nobody here sees an older value.
//
// Instances are owned by the process and live until it ends; all members are
// safe to call from any thread.
class Defaults {
public:
    // Receives the key's current value (invalid when absent) and returns the
    // new one; an invalid QVariant removes the key.
    using Updater = std::function<QVariant(const QVariant& current)>;

    // The domain `name` in the current settings folder. One instance per
    // folder and name for the life of the process.
    static Defaults& domain(const QString& name);
    // The running bundle's own domain, named by its bundle identifier (the
    // host's identifier when the program does not run from a bundle).
    static Defaults& standard();
    static QString standardDomainName();

    // Values with a given type: std::nullopt (or an empty value) when the
    // key is absent or holds another type.
    static std::optional<QStringList> asStringList(const QVariant& value);
    static bool isString(const QVariant& value);
    static bool isData(const QVariant& value);
    static bool isDictionary(const QVariant& value);

    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    const QString& name() const;
    QString filePath() const;
    QString lockPath() const;

    // Whether the domain can be written here: its folder exists or can be
    // created and its lock file can be opened.
    bool isUsable() const;

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    // The key's string; a null QString when absent or not a string.
    QString string(const QString& key) const;
    // The key's bool; a number counts as true when not zero; `fallback`
    // when absent or of another type.
    bool boolValue(const QString& key, bool fallback = false) const;
    // The key's dictionary; empty when absent or not a dictionary.
    QVariantMap dictionary(const QString& key) const;
    // Every key and value of the domain.
    QVariantMap dictionaryRepresentation() const;

    // An invalid value removes the key.
    Status setValue(const QString& key, const QVariant& value);
    Status remove(const QString& key);
    // Runs `fn` with the key's current value under the domain's lock and
    // stores what it returns. `fn` must be quick: other processes wait.
    Status update(const QString& key, const Updater& fn);

    // Stores `value` for `key` a short quiet spell after the last call for
    // this domain (immediately when no application object exists). Fails
    // at once only for a value that cannot be stored; a failed deferred
    // write is logged and tried again on the next flush.
    Status setValueCoalesced(const QString& key, const QVariant& value);
    // Writes every pending coalesced value now.
    Status flush();
    // How many times this process has replaced the domain's data file.
    quint64 writeCount() const;

private:
    struct Private;
    explicit Defaults(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace kestro
