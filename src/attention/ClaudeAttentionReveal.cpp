// Bringing a waiting pane forward, here or in the instance that shows its
// project. Instances ask each other with one broadcast signal on the session
// bus; the request carries no reply.
#include "attention/ClaudeAttention.h"

#include "platform/Bus.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "spaces/SpaceApps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

namespace kestro {

namespace {

constexpr char kRevealInterface[] = "com.quillmoor.kestro";
constexpr char kRevealSignal[] = "revealClaudePane";

// The user id the bus daemon knows for a connection.
std::optional<uint> busUser(const QString& busName) {
    QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    if (!daemon || busName.isEmpty())
        return std::nullopt;
    const QDBusReply<uint> reply = daemon->serviceUid(busName);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

bool sameProject(const QString& a, const QString& b) { return Paths::standardized(a) == Paths::standardized(b); }

} // namespace

void ClaudeAttention::reveal(const Item& item, const RevealHost& host) {
    const std::optional<QString> root = host.rootFolder ? host.rootFolder() : std::nullopt;
    if (root && sameProject(*root, item.project)) {
        if (host.revealPane)
            host.revealPane(item.id);
        return;
    }
    const QString bundleIdentifier = SpaceApps::bundleIdentifier(item.project);
    if (Bus::isAvailable()) {
        QDBusMessage request = QDBusMessage::createSignal(QLatin1String(Bus::kObjectPath),
                                                          QLatin1String(kRevealInterface), QLatin1String(kRevealSignal));
        request << item.id << item.project;
        QDBusConnection::sessionBus().send(request);
    }
    if (!Bus::isRunning(bundleIdentifier)) {
        if (host.openFolder)
            host.openFolder(item.project);
        return;
    }
    Bus::sendActivate(bundleIdentifier);
}

void ClaudeAttention::listenForReveals(RevealHost host) {
    if (m_revealHost)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcAttention) << "no session bus: waiting panes cannot be revealed from other instances";
        return;
    }
    m_revealHost = std::move(host);
    if (!m_senderUser)
        m_senderUser = &busUser;
    bus.connect(QString(), QLatin1String(Bus::kObjectPath), QLatin1String(kRevealInterface),
                QLatin1String(kRevealSignal), this, SLOT(handleReveal(QDBusMessage)));
}

void ClaudeAttention::setSenderUser(std::function<std::optional<uint>(const QString&)> lookup) {
    m_senderUser = std::move(lookup);
}

void ClaudeAttention::handleReveal(const QDBusMessage& message) {
    if (!m_revealHost)
        return;
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).typeId() != QMetaType::QString
        || arguments.at(1).typeId() != QMetaType::QString)
        return;
    // Only our own user's instances may bring our panes forward.
    const std::optional<uint> sender = m_senderUser ? m_senderUser(message.service()) : std::nullopt;
    if (!sender || *sender != uint(::getuid()))
        return;
    const QString pane = arguments.at(0).toString();
    const QString project = arguments.at(1).toString();
    const std::optional<QString> root = m_revealHost->rootFolder ? m_revealHost->rootFolder() : std::nullopt;
    if (!root || !project.startsWith(u'/') || !sameProject(*root, project))
        return;
    qCInfo(lcAttention) << "revealing pane" << pane << "asked by" << message.service();
    if (m_revealHost->activate)
        m_revealHost->activate();
    if (m_revealHost->revealPane)
        m_revealHost->revealPane(pane);
}

} // namespace kestro
