#include "platform/Bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kestro::Bus {

namespace {

QDBusMessage call(const QString& bundleIdentifier, const QString& method, const QVariantList& arguments) {
    QDBusMessage m = QDBusMessage::createMethodCall(nameFor(bundleIdentifier), QLatin1String(kObjectPath),
                                                    QLatin1String(kInterface), method);
    m.setArguments(arguments);
    return m;
}

bool answered(const QDBusMessage& m, int timeoutMs) {
    if (!isAvailable())
        return false;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QString nameFor(const QString& bundleIdentifier) {
    static const QString spacePrefix = QStringLiteral(KESTRO_BUNDLE_ID ".space.");
    if (!bundleIdentifier.startsWith(spacePrefix))
        return bundleIdentifier;
    return spacePrefix + u's' + bundleIdentifier.mid(spacePrefix.size());
}

bool isAvailable() { return QDBusConnection::sessionBus().isConnected(); }

bool isRunning(const QString& bundleIdentifier, int timeoutMs) {
    if (!isAvailable())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m << nameFor(bundleIdentifier);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toBool();
}

bool activate(const QString& bundleIdentifier, int timeoutMs) {
    return answered(call(bundleIdentifier, QStringLiteral("Activate"), {}), timeoutMs);
}

bool open(const QString& bundleIdentifier, const QStringList& urls, int timeoutMs) {
    return answered(call(bundleIdentifier, QStringLiteral("Open"), {urls}), timeoutMs);
}

bool openTrusted(const QString& bundleIdentifier, const QStringList& urls, const QString& token, int timeoutMs) {
    if (token.isEmpty())
        return open(bundleIdentifier, urls, timeoutMs);
    return answered(call(bundleIdentifier, QStringLiteral("OpenTrusted"), {urls, token}), timeoutMs);
}

void sendActivate(const QString& bundleIdentifier) {
    if (isAvailable())
        QDBusConnection::sessionBus().send(call(bundleIdentifier, QStringLiteral("Activate"), {}));
}

void sendOpen(const QString& bundleIdentifier, const QStringList& urls) {
    if (isAvailable())
        QDBusConnection::sessionBus().send(call(bundleIdentifier, QStringLiteral("Open"), {urls}));
}

QVariant property(const QString& bundleIdentifier, const QString& name, int timeoutMs) {
    if (!isAvailable())
        return {};
    QDBusMessage m = QDBusMessage::createMethodCall(nameFor(bundleIdentifier), QLatin1String(kObjectPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QLatin1String(kInterface) << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace kestro::Bus
