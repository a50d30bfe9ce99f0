#include "chat/views/ChatUsageCard.h"

#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/LimitBar.h"
#include "platform/CurrencyText.h"
#include "platform/DateText.h"

#include <QVBoxLayout>

#include <cmath>

namespace kestro {

ChatUsageCard::ChatUsageCard(const ChatUsageReport& report, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    for (const UsageLimit& limit : report.limits) {
        std::optional<QString> trailing;
        if (limit.resetsAt)
            trailing = tr("Resets ") + reset(*limit.resetsAt);
        column->addWidget(new LimitBar(name(limit.label), limit.used, trailing, this));
    }
    for (const std::optional<QString>& line : {breakdownText(report), costText(report)}) {
        if (!line)
            continue;
        auto* label = new ChatCardLabel(*line, 11.5, this, QFont::Normal, ChatCardLabel::Shade::secondary);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    ChatContext::follow(this, [this, column] { column->setSpacing(ChatStyle::pixels(12, ChatContext::scaleOf(this))); });
}

QString ChatUsageCard::name(const QString& label) {
    if (label == QLatin1StringView("Session"))
        return tr("Current session");
    if (label == QLatin1StringView("Week"))
        return tr("This week, all models");
    return tr("This week, ") + label;
}

QString ChatUsageCard::reset(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
    const QDateTime local = date.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return DateText::withSkeleton(local, QStringLiteral("jmm"), locale);
    return DateText::withSkeleton(local, QStringLiteral("EEEjmm"), locale);
}

std::optional<QString> ChatUsageCard::breakdownText(const ChatUsageReport& report) {
    if (report.breakdown.isEmpty())
        return std::nullopt;
    QStringList entries;
    for (const ChatUsageReport::BreakdownRow& row : report.breakdown) {
        const double truncated = std::isfinite(row.percent) ? std::trunc(row.percent) : 0;
        entries.append(row.name + QLatin1Char(' ') + QString::number(qint64(truncated)) + QLatin1Char('%'));
    }
    return tr("Last 7 days: ") + entries.join(QStringLiteral(" · "));
}

std::optional<QString> ChatUsageCard::costText(const ChatUsageReport& report, const QLocale& locale) {
    if (!report.costUSD || !(*report.costUSD > 0))
        return std::nullopt;
    return tr("This session: ") + CurrencyText::format(*report.costUSD, QStringLiteral("USD"), locale);
}

} // namespace kestro
