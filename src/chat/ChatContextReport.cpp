/*
 * Reads a context reply into a report: the model, the token figures, then the categories in the
 * reply's order. Missing figures become 0 instead of failing the whole.
 */
#include "chat/ChatContextReport.h"

#include "chat/engine/ChatJson.h"
#include "chat/engine/ChatProtocol.h"

namespace kestro {

ChatContextReport ChatContextReport::from(const QJsonObject& reply) {
    using namespace ChatJson;
    ChatContextReport report;
    report.model = string(reply, QLatin1StringView("model"));
    report.used = integer(reply, QLatin1StringView("totalTokens")).value_or(0);
    report.window = ChatProtocol::contextWindow(reply);
    for (const QJsonObject& entry : eachObject(reply, QLatin1StringView("categories")).value_or(QList<QJsonObject>())) {
        const auto name = string(entry, QLatin1StringView("name"));
        const auto tokens = integer(entry, QLatin1StringView("tokens"));
        // Name and count must both be there. A count of 0 is present and keeps its category; only
        // an absent one drops it.
        if (!name || !tokens)
            continue;
        report.categories.append(
            {*name, *tokens, string(entry, QLatin1StringView("kind")).value_or(QStringLiteral("used"))});
    }
    return report;
}

} // namespace kestro
