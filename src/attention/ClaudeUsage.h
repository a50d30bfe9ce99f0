#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <optional>

namespace kestro {

// The plan-usage meter. For now it only keeps the last rate-limit report that
// arrived from a chat's agent, with the time it came; the meter that reads
// and publishes the plan's usage grows around it.
class ClaudeUsage : public QObject {
    Q_OBJECT

public:
    struct Reading {
        QJsonObject rateLimitInfo;
        QDateTime at;
        bool operator==(const Reading&) const = default;
    };

    static ClaudeUsage& shared();

    // Takes the "rate_limit_info" object of an agent's rate-limit report; an
    // empty object yields no reading and changes nothing. Main thread only.
    void ingest(const QJsonObject& rateLimitInfo, const QDateTime& at);

    // The last reading that came from a chat's stream.
    const std::optional<Reading>& streamReading() const { return m_streamReading; }

Q_SIGNALS:
    void changed();

private:
    std::optional<Reading> m_streamReading;
};

} // namespace kestro
