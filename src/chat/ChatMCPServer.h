#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// One MCP server of the agent's session, as its status request reports it.
struct ChatMCPServer {
    QString name;
    // As the agent says it: "connected", "pending", "needs-auth", "failed",
    // "disabled" ..., or "unknown" when it says nothing.
    QString status;
    std::optional<QString> error;
    qint64 toolCount = 0;

    const QString& id() const { return name; }

    // The servers of the answer's payload: connected ones first, then pending,
    // waiting for a login, failed, disabled and the rest, each group by name.
    static QList<ChatMCPServer> list(const QJsonObject& reply);

    bool operator==(const ChatMCPServer&) const = default;
};

} // namespace kestro
