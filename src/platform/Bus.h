#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestro::Bus {

// Every running instance of Kestro owns one name on the session bus and
// serves one object there (InstanceService): the host under its bundle
// identifier, a space app under its bundle identifier with the last element
// prefixed by "s", since a bus name element may not start with a digit.
inline constexpr char kObjectPath[] = "/com/quillmoor/kestro";
inline constexpr char kInterface[] = "com.quillmoor.kestro.Instance";
inline constexpr int kCallTimeoutMs = 3000;

QString nameFor(const QString& bundleIdentifier);

// Whether a session bus is there at all.
bool isAvailable();

// Whether an instance with this bundle identifier runs: its name has an
// owner. False without a session bus.
bool isRunning(const QString& bundleIdentifier, int timeoutMs = kCallTimeoutMs);

// Asks the running instance to come forward (Activate) or to open URLs
// (Open). The blocking forms wait for the reply up to the time-out and
// answer whether it came; the others only send.
bool activate(const QString& bundleIdentifier, int timeoutMs = kCallTimeoutMs);
bool open(const QString& bundleIdentifier, const QStringList& urls, int timeoutMs = kCallTimeoutMs);
// Open, as a request Kestro made itself: OpenTrusted with the link token.
// Without a token it is a plain Open.
bool openTrusted(const QString& bundleIdentifier, const QStringList& urls, const QString& token,
                 int timeoutMs = kCallTimeoutMs);
void sendActivate(const QString& bundleIdentifier);
void sendOpen(const QString& bundleIdentifier, const QStringList& urls);

// A property of the running instance ("Folder", "BundleId"); invalid when
// it cannot be read in time.
QVariant property(const QString& bundleIdentifier, const QString& name, int timeoutMs = kCallTimeoutMs);

} // namespace kestro::Bus
