#pragma once

#include "chat/ChatUsageReport.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <optional>

namespace kestro {

// The answer of "/usage" in the card above the composer: a bar per limit
// with when it resets, what used the week, and what this conversation has
// cost. (The sidebar's plan usage is `UsageCard`.)
class ChatUsageCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatUsageCard(const ChatUsageReport& report, QWidget* parent = nullptr);

    // "Session" → "Current session", "Week" → "This week, all models",
    // another label L → "This week, L".
    static QString name(const QString& label);
    // When a limit resets: the time alone on `now`'s day, else weekday,
    // hour and minute; in the local time zone and `locale`'s forms.
    static QString reset(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime(),
                         const QLocale& locale = QLocale());
    // "Last 7 days: Opus 12% · Sonnet 3%", none without a breakdown.
    static std::optional<QString> breakdownText(const ChatUsageReport& report);
    // "This session: $1.23", none without a cost above 0.
    static std::optional<QString> costText(const ChatUsageReport& report, const QLocale& locale = QLocale());
};

} // namespace kestro
