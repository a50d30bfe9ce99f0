/*
 * Edits a JSON settings file that other programs also write. install and uninstall hand
 * replaceGuarded a callback that turns the content just read into new bytes; the write is tied to
 * a check that the file is unchanged, and a stale read starts the cycle again. adding and removing
 * are the pure JSON steps inside those callbacks. The marker text links the two directions:
 * install declines when it finds it, and uninstall uses it to pick out the hooks to drop. A backup
 * made at install lets uninstall bring back the user's exact bytes.
 */
#include "attention/HookSettings.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ShellQuote.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <optional>
#include <sys/stat.h>

namespace kestro::HookSettings {

namespace {

// Holds the hook in a function-local static and returns it by reference, so setBeforeReplace
// assigns the same object that replaceGuarded calls.
std::function<void()>& beforeReplace() {
    static std::function<void()> hook;
    return hook;
}

// Six entries, in the order they are appended: event, matcher (empty for
// none), script argument.
struct Entry {
    const char* event;
    const char* matcher;
    const char* argument;
};
constexpr Entry kEntries[] = {
    {"Notification", nullptr, "set"},      {"PreToolUse", "AskUserQuestion", "set"},
    {"PostToolUse", "*", "clear"},         {"UserPromptSubmit", nullptr, "clear"},
    {"Stop", nullptr, "clear"},            {"SessionEnd", nullptr, "clear"},
};

// How many times a replace starts again when the file keeps changing
// between our read and our rename.
constexpr int kAttempts = 4;

// Where a write of `path` lands: the target of a symbolic link (a dotfile
// manager's link stays a link), the path itself otherwise.
QString writeTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // The canonical path is empty when the link's target does not exist; the link's own target is
    // used then, so a write creates that file and leaves the link in place.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// One look at the file: whether it is there, its content and what tells a
// later look whether it changed.
struct Snapshot {
    bool exists = false;
    bool readable = false;
    QByteArray bytes;
    // An absent file keeps -1, which no real size equals.
    qint64 size = -1;
    qint64 modifiedNs = 0;
    unsigned mode = 0600;
    QByteArray digest;

    // Size and time alone could miss a same-length edit within one timestamp tick, so the content
    // digest is compared as well. Two looks at an absent file are equal, while a file created in
    // between differs in `exists`.
    bool sameAs(const Snapshot& o) const {
        return exists == o.exists && readable == o.readable && size == o.size && modifiedNs == o.modifiedNs
            && digest == o.digest;
    }
};

// Three results are possible: absent (all defaults), present but unreadable (`readable` stays
// false), and fully read. Callers must tell the first two apart, because an absent file may be
// created while an unreadable one must not be replaced.
Snapshot look(const QString& target) {
    Snapshot s;
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Drops the file-type bits and keeps the permission bits, which replaceGuarded passes on to
    // the new file.
    s.mode = st.st_mode & 07777;
    // Only a regular file is read: a FIFO here would block.
    if (!S_ISREG(st.st_mode))
        return s;
    Expected<QByteArray> bytes = RegularFile::read(target);
    if (!bytes)
        return s;
    s.bytes = std::move(bytes).value();
    s.readable = true;
    s.digest = QCryptographicHash::hash(s.bytes, QCryptographicHash::Sha256);
    return s;
}

// Absent and unreadable files both give nothing here, which is enough for callers that only look
// at content.
std::optional<QByteArray> readBytes(const QString& path) {
    const Snapshot s = look(writeTarget(path));
    if (!s.readable)
        return std::nullopt;
    return s.bytes;
}

// Valid JSON whose top level is an array is refused too, since the edits need an object to work
// on.
std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool containsMarker(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).contains(QLatin1String(kMarker));
}

// What one attempt of a guarded replace wants written: nothing (stop), or
// these bytes.
using Compose = std::function<std::optional<QByteArray>(const Snapshot& current)>;

enum class Outcome { written, declined, failed };

// Reads the file, lets `compose` make the new content from it and replaces
// the file with it, but only when the file is still the one that was read;
// otherwise starts again from the new content.
Outcome replaceGuarded(const QString& path, const Compose& compose, QString* error = nullptr) {
    const QString target = writeTarget(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Snapshot before = look(target);
        // An absent file is no error: it goes on to `compose`, which decides what to create. One
        // that exists but cannot be read ends the call, as its content would be lost in a replace.
        if (before.exists && !before.readable) {
            if (error)
                *error = QStringLiteral("%1 can’t be read.").arg(path);
            return Outcome::failed;
        }
        // Runs afresh on each attempt with the newest content, up to four times per call, so a
        // callback that captures state must reset that state every time it runs.
        const std::optional<QByteArray> data = compose(before);
        if (!data)
            return Outcome::declined;
        bool stale = false;
        const Status status = AtomicFile::write(
            target, *data, before.exists ? before.mode : 0600,
            [&] {
                // Calling an empty std::function throws, hence the test. The hook runs before the
                // second look so that a change it makes to the file is noticed.
                if (beforeReplace())
                    beforeReplace()();
                return look(target).sameAs(before);
            },
            &stale);
        if (status)
            return Outcome::written;
        // Only a stale read is worth another round. Any other write failure is reported at once
        // with its own error text.
        if (!stale) {
            if (error)
                *error = status.error();
            return Outcome::failed;
        }
    }
    if (error)
        *error = QStringLiteral("%1 kept changing while Kestro wrote it.").arg(path);
    return Outcome::failed;
}

QJsonObject hookEntry(const Entry& e, const QString& script) {
    QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")},
                     {QStringLiteral("command"), command(script, QLatin1String(e.argument))},
                     {QStringLiteral("timeout"), 5}};
    QJsonObject entry{{QStringLiteral("hooks"), QJsonArray{hook}}};
    // The key is left out altogether for events without a matcher, rather than written as an empty
    // string.
    if (e.matcher)
        entry.insert(QStringLiteral("matcher"), QLatin1String(e.matcher));
    return entry;
}

// toObject gives an empty object for anything else, so odd values in the user's file simply count
// as not ours.
bool isOurs(const QJsonValue& hook) {
    const QJsonValue command = hook.toObject().value(QStringLiteral("command"));
    return hook.isObject() && command.isString() && command.toString().contains(QLatin1String(kMarker));
}

} // namespace

QString settingsFile() { return Paths::home() + QStringLiteral("/.claude/settings.json"); }

QString backupFile(const QString& settingsFile) { return settingsFile + QStringLiteral(".kestro-backup"); }

QString command(const QString& script, const QString& argument) {
    return ShellQuote::quoted(script) + u' ' + argument;
}

bool isInstalled(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes && containsMarker(*bytes);
}

QJsonObject adding(QJsonObject settings, const QString& script) {
    QJsonObject hooks = settings.value(QStringLiteral("hooks")).toObject();
    for (const Entry& e : kEntries) {
        const QString event = QLatin1String(e.event);
        // Starts from the event's present entries, so the user's own hooks stay and keep their
        // place ahead of the new one. A missing event starts as an empty array.
        QJsonArray entries = hooks.value(event).toArray();
        entries.append(hookEntry(e, script));
        hooks.insert(event, entries);
    }
    settings.insert(QStringLiteral("hooks"), hooks);
    return settings;
}

// Works from the inside out: hooks are filtered within each group, then emptied groups go, then
// emptied events, then the "hooks" key itself. Values of an unexpected shape are carried over as
// they are.
QJsonObject removing(QJsonObject settings) {
    const QJsonValue hooksValue = settings.value(QStringLiteral("hooks"));
    if (!hooksValue.isObject())
        return settings;
    QJsonObject hooks = hooksValue.toObject();
    // The keys are copied first because the loop changes and removes members of `hooks`.
    const QStringList events = hooks.keys();
    for (const QString& event : events) {
        const QJsonValue value = hooks.value(event);
        if (!value.isArray())
            continue;
        QJsonArray kept;
        for (const QJsonValue& element : value.toArray()) {
            const QJsonValue inner = element.toObject().value(QStringLiteral("hooks"));
            if (!element.isObject() || !inner.isArray()) {
                kept.append(element);
                continue;
            }
            QJsonArray filtered;
            for (const QJsonValue& hook : inner.toArray()) {
                if (!isOurs(hook))
                    filtered.append(hook);
            }
            // An equal count means nothing of ours was in the group, so it is kept untouched, even
            // if its hook list was empty to begin with. With our hook and one of the user's, the
            // count falls from 2 to 1 and the group stays with that one; with ours alone it falls
            // to 0 and the group goes.
            if (filtered.size() == inner.toArray().size()) {
                kept.append(element);
            } else if (!filtered.isEmpty()) {
                QJsonObject group = element.toObject();
                group.insert(QStringLiteral("hooks"), filtered);
                kept.append(group);
            }
        }
        if (kept.isEmpty())
            hooks.remove(event);
        else
            hooks.insert(event, kept);
    }
    if (hooks.isEmpty())
        settings.remove(QStringLiteral("hooks"));
    else
        settings.insert(QStringLiteral("hooks"), hooks);
    return settings;
}

QByteArray serialize(const QJsonObject& settings) { return QJsonDocument(settings).toJson(QJsonDocument::Indented); }

bool install(const QString& path, const QString& script) {
    const QString backup = backupFile(path);
    bool madeBackup = false;
    // The folder may not exist yet on a first install, and the write needs it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const Outcome outcome = replaceGuarded(path, [&](const Snapshot& current) -> std::optional<QByteArray> {
        // A missing file is treated as an empty settings object. An existing empty file is not: it
        // fails to parse, and the install declines.
        const QByteArray bytes = current.exists ? current.bytes : QByteArrayLiteral("{}");
        // `adding` appends without looking for duplicates, so this test is what keeps a second
        // install from doubling the entries. It is repeated on each attempt, as another process
        // may have installed them meanwhile.
        if (containsMarker(bytes))
            return std::nullopt;
        const std::optional<QJsonObject> settings = parseObject(bytes);
        if (!settings)
            return std::nullopt;
        // The backup holds the file exactly as this attempt read it; an
        // existing backup is never overwritten, except the one made by an
        // earlier attempt of this same call.
        if (current.exists && (madeBackup || !QFileInfo::exists(backup)))
            madeBackup = bool(AtomicFile::write(backup, current.bytes, current.mode));
        return serialize(adding(*settings, script));
    });
    return outcome == Outcome::written;
}

// Each run of the callback sets `result` afresh, so after a stale attempt the answer describes the
// last content seen. The written outcome then confirms it, or a failed one replaces it with the
// error.
UninstallResult uninstall(const QString& path) {
    using Kind = UninstallResult::Kind;
    const std::optional<QByteArray> first = readBytes(path);
    if (!first || !containsMarker(*first))
        return {Kind::notInstalled, {}};

    const QString backup = backupFile(path);
    const QString invalid = path + QStringLiteral(" isn’t valid JSON, so Kestro left it alone.");
    UninstallResult result{Kind::notInstalled, {}};
    bool restoring = false;
    bool backupUnusable = false;
    QString error;
    Outcome outcome = Outcome::declined;
    // Twice at most: a failed restore goes on as if there were no backup.
    for (int pass = 0; pass < 2; ++pass) {
        outcome = replaceGuarded(
            path,
            [&](const Snapshot& current) -> std::optional<QByteArray> {
                if (!containsMarker(current.bytes)) {
                    result = {Kind::notInstalled, {}};
                    return std::nullopt;
                }
                const std::optional<QJsonObject> settings = parseObject(current.bytes);
                if (!settings) {
                    result = {Kind::failed, invalid};
                    return std::nullopt;
                }
                const QJsonObject cleaned = removing(*settings);
                if (!backupUnusable) {
                    // The backup is used only if its parsed settings equal the present file
                    // without our hooks. If the user has since added a key, the two differ, the
                    // cleaned settings are written and the backup stays on disk. When they match,
                    // the saved bytes go back, which also restores the original formatting.
                    const std::optional<QByteArray> saved = readBytes(backup);
                    const std::optional<QJsonObject> savedSettings = saved ? parseObject(*saved) : std::nullopt;
                    if (savedSettings && *savedSettings == cleaned) {
                        restoring = true;
                        result = {Kind::restored, {}};
                        return *saved;
                    }
                }
                restoring = false;
                result = {Kind::removed, {}};
                return serialize(cleaned);
            },
            &error);
        // Only a failed attempt to write the backup's bytes earns a second pass, which then writes
        // the cleaned settings instead.
        if (outcome != Outcome::failed || !restoring)
            break;
        backupUnusable = true;
    }
    if (outcome == Outcome::failed && result.kind != Kind::failed)
        return {Kind::failed, error};
    // The backup goes only after its content has landed in the settings file; removing it sooner
    // could lose the only copy.
    if (outcome == Outcome::written && restoring)
        QFile::remove(backup);
    return result;
}

void setBeforeReplace(std::function<void()> hook) { beforeReplace() = std::move(hook); }

} // namespace kestro::HookSettings
