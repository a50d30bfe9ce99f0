/*
 * Settings kept as one JSON object per file, with a lock file beside it, shared between processes.
 * Reads compare the file's stamp with that of the cached values and parse the file again when they
 * differ. Writes go through `update`, which takes the domain lock, reads the file afresh, changes
 * one key and replaces the whole file. Coalesced values wait in `pending`, which reads consult
 * first, until a timer, the application going inactive or quitting, or another write of the key
 * settles them. The mutex guards the state in memory; the file lock keeps writers apart.
 */
#include "platform/Defaults.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kestro {

namespace {

// How long a write waits for another process to release the domain's lock.
constexpr int kLockTimeoutMs = 10000;
// How long a coalesced key must be left alone before it is written.
constexpr int kCoalesceQuietMs = 300;
// A dictionary with this single key is a data value; dictionary keys that
// begin with '$' are written with one more '$' so they never look like it.
const QString kDataTag = QStringLiteral("$data");

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What identifies one version of the data file. Every write replaces the file
// by rename, so a change shows in the inode as well as in size and times.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Stamp of(const struct stat& st) {
        Stamp s;
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        return s;
    }
    bool operator==(const Stamp& o) const {
        if (exists != o.exists)
            return false;
        // Two missing files are equal, so a domain without a file can be served from the cache
        // too.
        return !exists
            || (dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
                && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
                && ctime.tv_nsec == o.ctime.tv_nsec);
    }
};

// Converts a value to the JSON that `fromJson` reads back, descending into lists and dictionaries.
// The first item that cannot be stored fails the whole value, so nothing is dropped silently. An
// invalid variant counts as such an item, even inside a list; callers deal with an invalid
// top-level value, which means removal, before they get here.
Expected<QJsonValue> toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULongLong:
        // JSON integers are held as signed 64-bit numbers. From 2^63 up the value is kept as a
        // double, which may lose its lowest digits.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return QJsonValue(value.toLongLong());
        return QJsonValue(value.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QByteArray:
        return QJsonValue(QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}});
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            auto json = toJson(item);
            if (!json)
                return json;
            array.append(*json);
        }
        return QJsonValue(array);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto json = toJson(it.value());
            if (!json)
                return json;
            // A caller's own key "$data" is written as "$$data", so a dictionary holding only that
            // key does not come back as bytes.
            const QString key = it.key().startsWith(u'$') ? u'$' + it.key() : it.key();
            object.insert(key, *json);
        }
        return QJsonValue(object);
    }
    default:
        return Expected<QJsonValue>::failure(
            QStringLiteral("values of type %1 cannot be stored")
                .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
    }
}

// The reverse of `toJson`, though not type for type: integers come back as `LongLong` and a
// `QStringList` as a `QVariantList`. Null becomes an invalid variant.
QVariant fromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        return json.toVariant();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue& item : array)
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // Both the single key and the string value are required; otherwise the object is read as
        // an ordinary dictionary.
        if (object.size() == 1 && object.begin().key() == kDataTag && object.begin().value().isString())
            return QByteArray::fromBase64(object.begin().value().toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key().startsWith(u'$') ? it.key().mid(1) : it.key();
            map.insert(key, fromJson(it.value()));
        }
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Reads the top level apart from `fromJson` because setting names are not escaped with '$' and an
// object there is always the domain itself, never a data value. A key whose value is null is
// treated as absent.
QVariantMap domainFromJson(const QJsonObject& object) {
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QVariant value = fromJson(it.value());
        if (value.isValid())
            map.insert(it.key(), std::move(value));
    }
    return map;
}

// An open file descriptor, closed when it goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    // The source is left with -1, so the descriptor is closed once only.
    FileHandle(FileHandle&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    FileHandle& operator=(FileHandle&& o) noexcept {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    ~FileHandle() { reset(); }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

struct ReadResult {
    // The kinds decide what callers do. `Missing` is an empty domain and a normal state; `Corrupt`
    // is a file that may be moved aside to start anew; `Failed` is a read error that says nothing
    // about the contents, so the file is left where it is.
    enum Kind { Ok, Missing, Corrupt, Failed } kind = Missing;
    QVariantMap values;
    Stamp stamp;
    // The file that was read, kept open while its contents are cached: its
    // inode cannot be handed to a newer file meanwhile, so a changed file
    // always shows a changed stamp.
    FileHandle file;
    QString problem;
};

// Opens, checks, reads and parses the file, with the outcome in `kind`. Takes no lock itself: a
// reader relies on files being replaced by rename, and a writer calls it with the domain lock
// held.
ReadResult readFile(const QString& path) {
    ReadResult r;
    const QByteArray name = QFile::encodeName(path);
    // Not waiting in the open: a FIFO put in the file's place is refused below.
    FileHandle file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int fd = file.get();
    if (fd < 0) {
        const int error = errno;
        // The default stamp says that no file exists, which is what `current` compares with when
        // its own `stat` fails.
        if (error == ENOENT)
            return r;
        r.problem = errnoText(error);
        // These errors come from what stands at the path, such as a directory or a file with the
        // wrong permissions, and a rename can clear it out of the way. Other errors may pass by
        // themselves.
        r.kind = (error == EACCES || error == EPERM || error == EISDIR || error == ELOOP)
            ? ReadResult::Corrupt
            : ReadResult::Failed;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.problem = QStringLiteral("not a regular file");
        r.kind = ReadResult::Corrupt;
        return r;
    }
    // Taken from the open descriptor, so it describes the file being read even if another has been
    // renamed over the path since.
    r.stamp = Stamp::of(st);
    QByteArray bytes;
    bytes.reserve(st.st_size);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.problem = errnoText(errno);
            r.kind = errno == EISDIR ? ReadResult::Corrupt : ReadResult::Failed;
            return r;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }

    QJsonParseError error;
    // An empty file is a parse error too and so counts as corrupt, not as an empty domain.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        r.problem = error.errorString();
        r.kind = ReadResult::Corrupt;
    } else if (!doc.isObject()) {
        r.problem = QStringLiteral("not a JSON object");
        r.kind = ReadResult::Corrupt;
    } else {
        r.values = domainFromJson(doc.object());
        r.file = std::move(file);
        r.kind = ReadResult::Ok;
    }
    return r;
}

// The exclusive lock of a domain, held while it lives.
class DomainLock {
public:
    // Locks a file of its own rather than the data file, because each write puts a new inode in
    // the data file's place and a lock on the old one would no longer keep anyone out. The lock
    // belongs to this open of the file, so two threads of one process exclude each other as well,
    // and a second lock taken while the first is held waits until the timeout. Check `held` before
    // relying on it.
    explicit DomainLock(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = QStringLiteral("%1: %2").arg(path, errnoText(errno));
            return;
        }
        // Polled rather than blocking so that a process that hangs while
        // holding the lock cannot hang us too.
        QDeadlineTimer deadline(kLockTimeoutMs);
        // The pause doubles from 0.1 ms through 0.2, 0.4, 0.8 and 1.6 to a ceiling of 2 ms, so a
        // short wait ends quickly and a long one costs little processor time.
        long pauseNs = 100'000;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                m_error = errno == EWOULDBLOCK
                    ? QStringLiteral("%1: another process holds the settings lock").arg(path)
                    : QStringLiteral("%1: %2").arg(path, errnoText(errno));
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            const timespec pause{0, pauseNs};
            ::nanosleep(&pause, nullptr);
            pauseNs = std::min(pauseNs * 2, 2'000'000L);
        }
    }
    ~DomainLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    DomainLock(const DomainLock&) = delete;
    DomainLock& operator=(const DomainLock&) = delete;

    bool held() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace

struct Defaults::Private {
    QString name;
    QString folder;
    QString file;
    QString lock;

    // Guards the members below, except `writes`, which is atomic. They are mutable where a const
    // read may have to refresh the cache.
    mutable QMutex mutex;
    mutable QVariantMap cache;
    mutable Stamp stamp;
    mutable FileHandle held;
    mutable bool loaded = false;
    mutable bool reportedFailure = false;

    // Values set with setValueCoalesced and not yet written (an invalid
    // value removes the key). The generation tells a write that took a
    // pending value over from a newer value set meanwhile.
    struct Pending {
        QVariant value;
        quint64 generation = 0;
    };
    // Sorted by key; an entry here hides the value in `cache` until it is erased.
    QMap<QString, Pending> pending;
    quint64 generation = 0;
    // Lives in the application's thread and goes with the application.
    QPointer<QTimer> quietTimer;
    std::atomic<quint64> writes{0};

    // Moves an unreadable data file aside; the caller holds the domain lock
    // and has just read `bad` from it.
    void moveAside(const ReadResult& bad) const {
        const QString stampText = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString target = file + QStringLiteral(".corrupt-") + stampText;
        // A second bad file within the same second gets "-2" after the time, as a rename would
        // otherwise replace the first one.
        for (int n = 2; QFile::exists(target); ++n)
            target = file + QStringLiteral(".corrupt-") + stampText + u'-' + QString::number(n);
        if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) == 0)
            qCWarning(lcPlatform, "Settings file %s could not be read (%s); moved it aside to %s",
                      qUtf8Printable(file), qUtf8Printable(bad.problem), qUtf8Printable(target));
        else
            qCWarning(lcPlatform, "Settings file %s could not be read (%s) nor moved aside: %s",
                      qUtf8Printable(file), qUtf8Printable(bad.problem), qUtf8Printable(errnoText(errno)));
    }

    // The current values; the mutex is held.
    const QVariantMap& current() const {
        struct stat st {};
        const QByteArray path = QFile::encodeName(file);
        Stamp now;
        if (::stat(path.constData(), &st) == 0)
            now = Stamp::of(st);
        if (loaded && now == stamp)
            return cache;

        ReadResult r = readFile(file);
        if (r.kind == ReadResult::Corrupt) {
            // Only under the lock: a writer may be replacing the file now.
            DomainLock guard(lock);
            if (guard.held()) {
                // Read again because another process may have put a good file in place before the
                // lock was obtained. Only a file that is still corrupt is moved aside, after which
                // the path is normally empty and the domain with it.
                r = readFile(file);
                if (r.kind == ReadResult::Corrupt) {
                    moveAside(r);
                    r = readFile(file);
                }
            }
        }
        switch (r.kind) {
        case ReadResult::Ok:
        case ReadResult::Missing:
            cache = std::move(r.values);
            stamp = r.stamp;
            // Replacing the handle lets go of the previous file only once its stamp is no longer
            // compared with.
            held = std::move(r.file);
            loaded = true;
            reportedFailure = false;
            break;
        case ReadResult::Corrupt:
        case ReadResult::Failed:
            // Keep what we had; try again on the next read.
            if (!reportedFailure)
                qCWarning(lcPlatform, "Settings file %s could not be read: %s", qUtf8Printable(file),
                          qUtf8Printable(r.problem));
            // Limits the warning to one for a run of failures; a successful read arms it again.
            // `stamp` and `loaded` stay as they were, so the next call tries the file anew.
            reportedFailure = true;
            break;
        }
        return cache;
    }
};

Defaults::Defaults(std::unique_ptr<Private> p) : d(std::move(p)) {}
// With nothing pending, this touches neither the file nor the lock.
Defaults::~Defaults() {
    // The last chance for values still pending when the process ends.
    if (const Status written = flush(); !written)
        qWarning("Settings file %s: a pending value could not be written: %s", qUtf8Printable(d->file),
                 qUtf8Printable(written.error()));
}

// Gives one object per file for the whole process, so that its threads share a cache, a mutex and
// pending values. The registry holds pointers, so a returned reference stays good when more
// domains are added.
Defaults& Defaults::domain(const QString& name) {
    static QMutex registryMutex;
    static std::map<QString, std::unique_ptr<Defaults>> registry;

    QString safe = name;
    // Keeps the file inside the settings folder: "a/b" becomes "a_b", an empty name "_" and ".."
    // becomes "_..".
    safe.replace(u'/', u'_');
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.prepend(u'_');
    const QString folder = Paths::defaultsFolder();
    const QString file = folder + u'/' + safe + QStringLiteral(".json");

    QMutexLocker locker(&registryMutex);
    // Keyed by path, not by name: "a/b" and "a_b" share an object, whose `name` is the one first
    // asked for.
    auto& slot = registry[file];
    if (!slot) {
        auto p = std::make_unique<Private>();
        p->name = name;
        p->folder = folder;
        p->file = file;
        p->lock = folder + u'/' + safe + QStringLiteral(".lock");
        slot.reset(new Defaults(std::move(p)));
    }
    return *slot;
}

// The bundle's identifier, or the one built into the program when the bundle has none.
QString Defaults::standardDomainName() {
    const QString id = Bundle::main().identifier();
    return id.isEmpty() ? QStringLiteral(KESTRO_BUNDLE_ID) : id;
}

Defaults& Defaults::standard() { return domain(standardDomainName()); }

// Accepts both list types because a string list read back from JSON is a `QVariantList`. One item
// that is not a string rejects the whole list; an empty list is a valid result.
std::optional<QStringList> Defaults::asStringList(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& item : value.toList()) {
        if (!isString(item))
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

bool Defaults::isString(const QVariant& value) { return value.typeId() == QMetaType::QString; }
bool Defaults::isData(const QVariant& value) { return value.typeId() == QMetaType::QByteArray; }
bool Defaults::isDictionary(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

const QString& Defaults::name() const { return d->name; }
QString Defaults::filePath() const { return d->file; }
QString Defaults::lockPath() const { return d->lock; }

// Tries what a write needs first: the folder, and a lock file that opens for writing. It does not
// take the lock, so it returns without waiting even while another process holds it.
bool Defaults::isUsable() const {
    if (!Paths::ensureFolder(d->folder, 0700))
        return false;
    const int fd = ::open(QFile::encodeName(d->lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A pending value wins over the file, so a coalesced write is visible at once in this process. A
// pending removal gives an invalid value here and false from `contains`.
QVariant Defaults::value(const QString& key) const {
    QMutexLocker locker(&d->mutex);
    if (auto it = d->pending.constFind(key); it != d->pending.cend())
        return it->value;
    return d->current().value(key);
}

bool Defaults::contains(const QString& key) const {
    QMutexLocker locker(&d->mutex);
    if (auto it = d->pending.constFind(key); it != d->pending.cend())
        return it->value.isValid();
    return d->current().contains(key);
}

// Does not convert: a stored number gives a null string.
QString Defaults::string(const QString& key) const {
    const QVariant v = value(key);
    return isString(v) ? v.toString() : QString();
}

bool Defaults::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    // Stored numbers have one of these two types after `fromJson`, so 2 is true and 0 is false.
    // Strings are not interpreted and give `fallback`.
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    default:
        return fallback;
    }
}

QVariantMap Defaults::dictionary(const QString& key) const {
    const QVariant v = value(key);
    return isDictionary(v) ? v.toMap() : QVariantMap();
}

// A copy of the file's values with the pending ones laid over it, pending removals included.
QVariantMap Defaults::dictionaryRepresentation() const {
    QMutexLocker locker(&d->mutex);
    QVariantMap all = d->current();
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it) {
        if (it->value.isValid())
            all.insert(it.key(), it->value);
        else
            all.remove(it.key());
    }
    return all;
}

// Checks the value before `update` creates a folder or waits for the lock, so one that cannot be
// stored fails at once. An invalid value removes the key.
Status Defaults::setValue(const QString& key, const QVariant& value) {
    if (value.isValid()) {
        auto json = toJson(value);
        if (!json)
            return Status::failure(QStringLiteral("%1: %2").arg(key, json.error()));
    }
    return update(key, [&](const QVariant&) { return value; });
}

Status Defaults::remove(const QString& key) {
    return update(key, [](const QVariant&) { return QVariant(); });
}

// Every write ends here. The domain lock is held from the read to the replacement, so changes by
// other processes are not lost between the two. The updater runs under that lock but without the
// mutex: it may read this domain, but a write to the same domain from inside it would wait for the
// lock until the timeout and fail.
Status Defaults::update(const QString& key, const Updater& fn) {
    if (!Paths::ensureFolder(d->folder, 0700))
        return Status::failure(QStringLiteral("%1: cannot create the folder").arg(d->folder));
    DomainLock guard(d->lock);
    if (!guard.held())
        return Status::failure(guard.error());

    // Read from disk, not from the cache, so keys that another process has just written survive
    // when the whole file is replaced.
    ReadResult r = readFile(d->file);
    if (r.kind == ReadResult::Corrupt) {
        d->moveAside(r);
        r = readFile(d->file);
    }
    // Writing now would replace contents that could not be read.
    if (r.kind != ReadResult::Ok && r.kind != ReadResult::Missing)
        return Status::failure(QStringLiteral("%1: %2").arg(d->file, r.problem));

    QVariantMap values = std::move(r.values);
    const QVariant old = values.value(key);
    // A pending coalesced value is the key's current value in this process;
    // this write takes it over.
    QVariant base = old;
    std::optional<quint64> takenOver;
    {
        QMutexLocker locker(&d->mutex);
        if (auto it = d->pending.constFind(key); it != d->pending.cend()) {
            base = it->value;
            takenOver = it->generation;
        }
    }
    const QVariant proposed = fn(base);
    QVariant stored;
    // An invalid result leaves `stored` invalid, which removes the key below.
    if (proposed.isValid()) {
        auto json = toJson(proposed);
        if (!json)
            return Status::failure(QStringLiteral("%1: %2").arg(key, json.error()));
        // Sent through JSON and back so that it has the types a later read would give, a
        // `QStringList` turning into a `QVariantList`. It can then be compared with `old` and
        // cached as it is.
        stored = fromJson(*json);
    }

    QMutexLocker locker(&d->mutex);
    // Drops the pending value once this write stands for it, unless a newer
    // one was set meanwhile.
    const auto settlePending = [&] {
        if (!takenOver)
            return;
        // If this write took over generation 7 and a newer value arrived as 8 while the updater
        // ran, the entry stays and is written later.
        if (auto it = d->pending.find(key); it != d->pending.end() && it->generation == *takenOver)
            d->pending.erase(it);
    };
    // Storing an equal value or removing an absent key leaves the file alone, so other processes
    // keep their caches and `writeCount` does not move.
    if (stored == old && stored.isValid() == values.contains(key)) {
        settlePending();
        // Nothing changes; the file as read is the current state.
        d->cache = std::move(values);
        d->stamp = r.stamp;
        d->held = std::move(r.file);
        d->loaded = true;
        return {};
    }
    if (stored.isValid())
        values.insert(key, stored);
    else
        values.remove(key);

    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), *toJson(it.value()));
    // On failure the cache and any pending value are left as they were, so a later `flush` can try
    // again.
    const Status written = AtomicFile::write(d->file, QJsonDocument(object).toJson(QJsonDocument::Indented), 0600);
    if (!written)
        return written;
    ++d->writes;
    settlePending();

    // Nobody can replace the file while we hold the lock: what is there now
    // is what we wrote.
    FileHandle file(::open(QFile::encodeName(d->file).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.get() >= 0 && ::fstat(file.get(), &st) == 0) {
        d->cache = std::move(values);
        d->stamp = Stamp::of(st);
        d->held = std::move(file);
        d->loaded = true;
    } else {
        // The write itself succeeded; only its stamp is unknown, so the next read loads the file.
        d->loaded = false;
    }
    return {};
}

// Keeps the value in memory and writes it once the domain has been left alone for a while. Success
// means that the value was accepted, not that it is on disk: a later write error is only logged. A
// newer value for the same key replaces the waiting one, so a burst of changes costs one write. An
// invalid value is a pending removal.
Status Defaults::setValueCoalesced(const QString& key, const QVariant& value) {
    QVariant stored;
    if (value.isValid()) {
        auto json = toJson(value);
        if (!json)
            return Status::failure(QStringLiteral("%1: %2").arg(key, json.error()));
        stored = fromJson(*json);
    }
    QCoreApplication* app = QCoreApplication::instance();
    // With no application there is no event loop to run a timer, so the value is written at once.
    if (!app)
        return setValue(key, stored);

    QPointer<QTimer> timer;
    {
        QMutexLocker locker(&d->mutex);
        d->pending.insert(key, Private::Pending{stored, ++d->generation});
        if (!d->quietTimer) {
            auto* t = new QTimer;
            t->setSingleShot(true);
            t->setInterval(kCoalesceQuietMs);
            // The order matters: a `QObject` with a parent cannot change threads, and a parent
            // must live in the same thread as its child. The caller may be on any thread.
            t->moveToThread(app->thread());
            t->setParent(app);
            // Capturing `this` holds because the registry keeps a domain until the process ends,
            // while the connections go with the timer.
            const auto flushNow = [this] {
                if (const Status written = flush(); !written)
                    qCWarning(lcPlatform, "Settings file %s: a pending value could not be written: %s",
                              qUtf8Printable(d->file), qUtf8Printable(written.error()));
            };
            QObject::connect(t, &QTimer::timeout, t, flushNow);
            // Direct, so the write is done before the signal returns instead of waiting for an
            // event loop that is about to stop.
            QObject::connect(app, &QCoreApplication::aboutToQuit, t, flushNow, Qt::DirectConnection);
            if (auto* gui = qobject_cast<QGuiApplication*>(app))
                QObject::connect(gui, &QGuiApplication::applicationStateChanged, t,
                                 [flushNow](Qt::ApplicationState state) {
                                     if (state != Qt::ApplicationActive)
                                         flushNow();
                                 });
            d->quietTimer = t;
        }
        timer = d->quietTimer;
    }
    // Runs outside the mutex, directly in the application's thread and queued from others.
    // Starting a running timer begins the interval again: values set at 0, 100 and 200 ms are
    // written at about 500 ms. The timer serves the whole domain, so a change to one key also
    // delays the others.
    if (timer)
        QMetaObject::invokeMethod(timer, [timer] { if (timer) timer->start(); }, Qt::AutoConnection);
    return {};
}

// Copies the keys first because `update` takes the mutex itself. A value set after the copy for
// another key waits for its own timer run.
Status Defaults::flush() {
    QStringList keys;
    {
        QMutexLocker locker(&d->mutex);
        keys = d->pending.keys();
    }
    Status result;
    // If another write has settled a key in the meantime, the updater hands back the stored value
    // and nothing is written.
    for (const QString& key : keys) {
        // Writes the pending value as it is.
        Status written = update(key, [](const QVariant& current) { return current; });
        // One failure does not keep the remaining keys from being written; the first error is the
        // one returned.
        if (!written && result)
            result = std::move(written);
    }
    return result;
}

// Counts the times this object has replaced the file, not the calls: an update that changes
// nothing adds none.
quint64 Defaults::writeCount() const { return d->writes.load(); }

} // namespace kestro
