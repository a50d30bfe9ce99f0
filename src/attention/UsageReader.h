#pragma once

#include "attention/UsageLimit.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// Pure readers of the places that report the plan's usage: Claude Code's
// account file (account, plan and its cached figures), the status-line file
// our wrapper saves, the rate-limit events of a chat's stream and the answer
// to a chat's usage request. Each gives one Reading; merge() makes one view
// of them. Nothing here writes, throws or keeps state; bad input yields less.
namespace UsageReader {

using Limit = UsageLimit;

// What one source says.
struct Reading {
    std::optional<Limit> session;
    std::optional<Limit> week;
    // Per-model weeks in the source's order. Absent: the source says nothing
    // about them; empty: it says there are none.
    std::optional<QList<Limit>> models;
    QDateTime at;
    // The rows may only refresh rows of a complete list, never make one.
    bool modelsArePartial = false;

    bool operator==(const Reading&) const = default;
};

// The account and its merged figures.
struct Snapshot {
    std::optional<QString> accountName;
    std::optional<QString> email;
    std::optional<QString> plan;
    std::optional<QString> planTier;
    std::optional<Limit> session;
    std::optional<Limit> week;
    QList<Limit> modelWeeks;
    // The latest asOf among session, week and modelWeeks.
    std::optional<QDateTime> updatedAt;

    bool operator==(const Snapshot&) const = default;
};

struct Merged {
    std::optional<Limit> session;
    std::optional<Limit> week;
    std::optional<QList<Limit>> models;
    std::optional<QDateTime> at;

    bool operator==(const Merged&) const = default;
};

// Reads ~/.claude.json and <support>/usage.json, adds `extra` and merges at
// `now`. Blocking file input: never call it on the main thread.
Snapshot read(const QDateTime& now, const QList<Reading>& extra);
// The same with the two files named.
Snapshot read(const QDateTime& now, const QList<Reading>& extra, const QString& accountFile,
              const QString& statusFile);

// Account name, e-mail, plan and tier of the "oauthAccount" object.
Snapshot parseAccount(const QJsonObject& account);
// The "cachedUsageUtilization" object; nothing when it belongs to another
// account than `accountID`.
std::optional<Reading> parseCache(const std::optional<QJsonObject>& cache, const std::optional<QString>& accountID);
// A utilization object (percentages): the cache's "utilization" or the
// "rate_limits" of a usage answer.
std::optional<Reading> parseUtilization(const QJsonObject& utilization, const QDateTime& at);
// The status input saved by the wrapper (percentages).
std::optional<Reading> parseStatusLine(const QByteArray& data, const QDateTime& at);
// A chat's "rate_limit_info" (fractions). Its model window updates a model
// row only when exactly one label is passed.
std::optional<Reading> parseRateLimitInfo(const QJsonObject& info, const QDateTime& at,
                                          const QStringList& modelLabels);

// Newest figure per field, windows whose reset has passed rolled over.
Merged merge(const QList<Reading>& readings, const QDateTime& now);

// "claude_max" -> "Claude Max"; other types spelled out ("my_org" -> "My Org").
std::optional<QString> planName(const std::optional<QString>& organizationType);
// "default_claude_max_20x" -> "20x"; nothing when the last piece is no
// integer followed by "x".
std::optional<QString> planTier(const QString& tier);
// Seconds since 1970 (a number or a text spelling one) or an ISO-8601
// date-time with a zone; fractional seconds of the text form are dropped.
std::optional<QDateTime> date(const QJsonValue& value);

} // namespace UsageReader
} // namespace kestro
