/*
 * Puts a running instance on the session bus and turns the calls it receives into Qt signals.
 * claim() must succeed before others can find the instance; the destructor withdraws what it set
 * up. The slots only queue their signals, so receivers run from the event loop after the bus call
 * has returned.
 */
#include "platform/InstanceService.h"

#include "platform/Bus.h"
#include "platform/LinkToken.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace kestro {

InstanceService::InstanceService(QString bundleIdentifier, QString folder, QObject* parent)
    : QObject(parent), m_bundleId(std::move(bundleIdentifier)), m_folder(std::move(folder)) {}

InstanceService::~InstanceService() {
    // A failed claim() has already taken its object back, so there is nothing to withdraw.
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(Bus::nameFor(m_bundleId));
    bus.unregisterObject(QLatin1String(Bus::kObjectPath));
}

bool InstanceService::claim() {
    if (m_claimed)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcPlatform) << "no session bus: this instance cannot be found by others";
        return false;
    }
    // The object goes up before the name: whoever sees the name can call it at once.
    if (!bus.registerObject(QLatin1String(Bus::kObjectPath), this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties))
        return false;
    // The answer is final either way: no waiting in line for a taken name, and no later process
    // can replace this owner.
    const auto reply = bus.interface()->registerService(Bus::nameFor(m_bundleId),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // A valid reply may still say that the name was refused, so both are tested.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QLatin1String(Bus::kObjectPath));
        return false;
    }
    m_claimed = true;
    return true;
}

// Both answer the caller first and act after: what they start (a window
// shown, a first web page) may take longer than a second start waits for
// its answer, and one that waits in vain starts an instance of its own.
void InstanceService::Activate() {
    QMetaObject::invokeMethod(this, &InstanceService::activateRequested, Qt::QueuedConnection);
}

void InstanceService::Open(const QStringList& urls) {
    // The list is captured by copy, since the reference may not outlive this call.
    QMetaObject::invokeMethod(this, [this, urls] { Q_EMIT openRequested(urls, false); }, Qt::QueuedConnection);
}

void InstanceService::OpenTrusted(const QStringList& urls, const QString& token) {
    // Compared before queueing, so only the verdict travels on, not the token.
    const bool trusted = LinkToken::matches(token);
    QMetaObject::invokeMethod(this, [this, urls, trusted] { Q_EMIT openRequested(urls, trusted); },
                              Qt::QueuedConnection);
}

} // namespace kestro
