#include "chat/ChatMCPServer.h"

#include "chat/engine/ChatJson.h"

#include <QJsonArray>

#include <algorithm>

namespace kestro {

namespace {

int weight(const QString& status) {
    static const QStringList order = {QStringLiteral("connected"), QStringLiteral("pending"),
                                      QStringLiteral("needs-auth"), QStringLiteral("failed"),
                                      QStringLiteral("disabled")};
    const qsizetype index = order.indexOf(status);
    return index < 0 ? 9 : int(index);
}

} // namespace

QList<ChatMCPServer> ChatMCPServer::list(const QJsonObject& reply) {
    using namespace ChatJson;
    QList<ChatMCPServer> servers;
    for (const QJsonObject& entry : eachObject(reply, QLatin1StringView("mcpServers")).value_or(QList<QJsonObject>())) {
        const auto name = string(entry, QLatin1StringView("name"));
        if (!name)
            continue;
        const QJsonValue tools = entry.value(QLatin1StringView("tools"));
        servers.append({*name, string(entry, QLatin1StringView("status")).value_or(QStringLiteral("unknown")),
                        string(entry, QLatin1StringView("error")), tools.isArray() ? tools.toArray().size() : 0});
    }
    // Keyed once, so the names are lowercased once each.
    QList<std::pair<std::pair<int, QString>, qsizetype>> keys;
    keys.reserve(servers.size());
    for (qsizetype i = 0; i < servers.size(); ++i)
        keys.append({{weight(servers[i].status), servers[i].name.toLower()}, i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ChatMCPServer> sorted;
    sorted.reserve(servers.size());
    for (const auto& key : keys)
        sorted.append(std::move(servers[key.second]));
    return sorted;
}

} // namespace kestro
