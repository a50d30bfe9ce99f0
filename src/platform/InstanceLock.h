#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kestro {

// The lock a running instance holds on its project for as long as it runs:
// an exclusive flock on a file in Paths::runtimeFolder() named after the
// project (its folder's real path, so two spellings of one folder share it;
// the host's bundle identifier for the host). Whether a project runs is
// known by the lock, not by whether its instance answers in time: a busy
// instance holds it still, and a dead one has released it. The file names
// the holder's bundle identifier, which a later start hands its request to.
class InstanceLock {
public:
    enum class State {
        Unavailable, // no lock could be made here (the folder cannot be written)
        Taken,       // this object holds it now
        HeldElsewhere,
    };

    // `key` names the project: keyFor() gives it.
    explicit InstanceLock(const QByteArray& key);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The key of a project: the bytes of its folder's real path (of the
    // folder as given when it cannot be resolved); `identifier` without a
    // folder.
    static QByteArray keyFor(const std::optional<QString>& folder, const QString& identifier);

    // Takes the lock without waiting and records `holder` in it. Taking a
    // lock this object holds answers Taken again.
    State take(const QString& holder);
    bool isTaken() const { return m_fd >= 0; }

    // The bundle identifier the holder recorded; empty before it did.
    QString holder() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

// How a start of a project went.
enum class Arrival {
    First,        // this process is the project's instance now (or no lock could be made)
    HandedOver,   // the running instance took the request; this start ends
    NotResponding // the project runs but its instance did not answer in time
};

// A running instance busy for this long is taken to be hung.
inline constexpr std::chrono::seconds kHandOverPatience{30};

// Takes `lock` for the instance `identifier`, or, when another process holds
// it, hands `urls` (Activate when there are none) to the instance the lock
// names until it answers, backing off between tries, for up to `patience`.
// A request that reached a busy instance is waited for rather than sent
// again, so the instance acts on it once. With `linkToken` the URLs go as
// the application's own (OpenTrusted).
Arrival arrive(InstanceLock& lock, const QString& identifier, const QStringList& urls,
               std::chrono::milliseconds patience = kHandOverPatience, const QString& linkToken = {});

} // namespace kestro
