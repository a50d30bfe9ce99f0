#pragma once

#include "attention/UsageLimit.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The agent's answer to a usage request: the plan's limits, what uses the
// weekly limit, what the conversation has cost and the plan's name.
struct ChatUsageReport {
    // One source of the weekly use and its share in percent.
    struct BreakdownRow {
        QString name;
        double percent = 0;
        bool operator==(const BreakdownRow&) const = default;
    };

    // Session, week, then the per-model weeks.
    QList<UsageLimit> limits;
    QList<BreakdownRow> breakdown;
    std::optional<double> costUSD;
    std::optional<QString> plan;

    // Reads the answer's payload, received at `at`; never fails.
    static ChatUsageReport from(const QJsonObject& reply, const QDateTime& at);

    bool operator==(const ChatUsageReport&) const = default;
};

} // namespace kestro
