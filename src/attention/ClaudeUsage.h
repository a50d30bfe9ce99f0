#pragma once

#include "attention/UsageLimit.h"
#include "attention/UsageReader.h"
#include "platform/LatestResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestro {

// The signed-in account's plan and rate-limit usage, one per process.
// Refreshes itself from the usage files every 15 s, takes the readings that
// chats push, and publishes each field only when it changed, so views redraw
// only when a figure moved. Main thread only.
class ClaudeUsage : public QObject {
    Q_OBJECT

public:
    using Limit = UsageLimit;

    // What the model reaches outside itself; tests put in their own.
    struct Services {
        std::function<QDateTime()> now;
        // Calls `tick` every `interval` for as long as `owner` lives.
        std::function<void(QObject* owner, std::chrono::milliseconds interval, std::function<void()> tick)>
            repeat;
        // Reads every source; called on a worker thread.
        std::function<UsageReader::Snapshot(const QDateTime& now, const QList<UsageReader::Reading>& extra)> read;
        std::function<bool()> demoActive;

        static Services live();
    };

    static constexpr std::chrono::milliseconds refreshInterval{15000};

    explicit ClaudeUsage(Services services, QObject* parent = nullptr);
    ~ClaudeUsage() override;

    static ClaudeUsage& shared();

    // Refreshes now and then every 15 s; later calls do nothing.
    void start();
    // Reads all sources anew off the main thread and publishes the result of
    // the most recently begun refresh only. In demo mode shows the sample.
    void refresh();
    // A chat's "rate_limit_info" object (the chat engine passes every one).
    void ingest(const QJsonObject& rateLimitInfo, const QDateTime& at);
    // The answer to a chat's usage request, whose "rate_limits" it reads.
    void ingestUsage(const QJsonObject& usage, const QDateTime& at);

    const std::optional<QString>& accountName() const { return m_accountName; }
    const std::optional<QString>& email() const { return m_email; }
    const std::optional<QString>& plan() const { return m_plan; }
    const std::optional<QString>& planTier() const { return m_planTier; }
    const std::optional<Limit>& session() const { return m_session; }
    const std::optional<Limit>& week() const { return m_week; }
    const QList<Limit>& modelWeeks() const { return m_modelWeeks; }
    const std::optional<QDateTime>& updatedAt() const { return m_updatedAt; }
    // The session, the week, then the model weeks: the order views list them.
    QList<Limit> limits() const;

Q_SIGNALS:
    void accountNameChanged();
    void emailChanged();
    void planChanged();
    void planTierChanged();
    void sessionChanged();
    void weekChanged();
    void modelWeeksChanged();
    void updatedAtChanged();

private:
    void apply(const UsageReader::Snapshot& snapshot);
    void push(const UsageReader::Reading& reading);

    Services m_services;
    bool m_started = false;
    LatestResult m_reading;
    std::optional<UsageReader::Reading> m_chatReading;

    std::optional<QString> m_accountName;
    std::optional<QString> m_email;
    std::optional<QString> m_plan;
    std::optional<QString> m_planTier;
    std::optional<Limit> m_session;
    std::optional<Limit> m_week;
    QList<Limit> m_modelWeeks;
    std::optional<QDateTime> m_updatedAt;
};

} // namespace kestro
