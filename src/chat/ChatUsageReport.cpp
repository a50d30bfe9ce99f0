#include "chat/ChatUsageReport.h"

#include "attention/UsageReader.h"
#include "chat/engine/ChatJson.h"

namespace kestro {

ChatUsageReport ChatUsageReport::from(const QJsonObject& reply, const QDateTime& at) {
    using namespace ChatJson;
    ChatUsageReport report;
    const QJsonObject limits = object(reply, QLatin1StringView("rate_limits")).value_or(QJsonObject());
    if (const auto reading = UsageReader::parseUtilization(limits, at)) {
        if (reading->session)
            report.limits.append(*reading->session);
        if (reading->week)
            report.limits.append(*reading->week);
        if (reading->models)
            report.limits.append(*reading->models);
    }
    if (const auto breakdown = object(limits, QLatin1StringView("seven_day_breakdown"))) {
        for (const QJsonObject& row : eachObject(*breakdown, QLatin1StringView("rows")).value_or(QList<QJsonObject>())) {
            const auto name = string(row, QLatin1StringView("display_name"));
            const auto percent = number(row, QLatin1StringView("percent"));
            if (name && percent)
                report.breakdown.append({*name, *percent});
        }
    }
    if (const auto session = object(reply, QLatin1StringView("session")))
        report.costUSD = number(*session, QLatin1StringView("total_cost_usd"));
    std::optional<QString> type;
    if (const auto subscription = string(reply, QLatin1StringView("subscription_type")))
        type = QStringLiteral("claude_") + *subscription;
    report.plan = UsageReader::planName(type);
    return report;
}

} // namespace kestro
