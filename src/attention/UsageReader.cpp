/*
 * Collects usage figures from several sources and reduces them to one snapshot. read takes the
 * account file, with its cached figures, and the saved status-line input, adds the readings its
 * caller passes in, and gives the whole list to merge. Each parser turns its own layout into a
 * Reading whose shares run on a scale where 1 is all, stamped with the time of observation. merge
 * relies on those stamps to choose the newest figure per window, and on `now` to reset windows
 * that have ended. Input that does not fit gives nothing rather than an error.
 */
#include "attention/UsageReader.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace kestro::UsageReader {

namespace {

// 7 × 24 × 3600 × 1000 milliseconds.
constexpr qint64 weekMs = 604'800'000;
// Seconds beyond this lie outside what a date can hold (about 250 million
// years either way); such a figure is no date.
constexpr double maxSeconds = 8e15;

// A number: a JSON number, or a text that spells one whole in the C locale.
// Figures that are not finite mean nothing and give nothing.
std::optional<double> number(const QJsonValue& value) {
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        const QByteArray text = value.toString().toUtf8();
        const char* begin = text.constData();
        const char* end = begin + text.size();
        // std::from_chars does not accept a leading plus, so it is skipped here: "+5" reads as 5.
        // The minus test keeps "+-5" from passing as -5.
        if (begin != end && *begin == '+') {
            ++begin;
            if (begin != end && *begin == '-')
                return std::nullopt;
        }
        if (begin == end)
            return std::nullopt;
        // The parse must use up the whole text, so "12abc" gives nothing; a value out of range for
        // a double is refused through `error`.
        const auto [stop, error] = std::from_chars(begin, end, result);
        if (error != std::errc() || stop != end)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // std::from_chars also reads "inf" and "nan", which are turned away here.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

// Trims spaces and tabs only, from both ends: "  Max " gives "Max", and a text of blanks alone
// gives nothing.
std::optional<QString> nonEmpty(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text.at(first) == u' ' || text.at(first) == u'\t'))
        ++first;
    while (last > first && (text.at(last - 1) == u' ' || text.at(last - 1) == u'\t'))
        --last;
    if (first == last)
        return std::nullopt;
    return text.mid(first, last - first);
}

// Unlike a bare toObject, this lets callers tell a missing or mistyped value from an empty object.
std::optional<QJsonObject> object(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QDateTime> fromSeconds(double seconds) {
    // The bound must be tested before the conversion: 8e15 s is 8e18 ms, which still fits a signed
    // 64-bit integer (about 9.22e18), whereas llround on a larger value would have no defined
    // result.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxSeconds)
        return std::nullopt;
    const QDateTime result = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// A full date, "T", the time to the second, then "Z" or a numeric offset.
std::optional<QDateTime> isoDateTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2})(?::?(\d{2}))?)$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only, so "2025-02-30" gets this far and is refused as a date.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    // Group 7 is the "Z"; without it the sign and hours are present and the minutes may be
    // missing. "+05:30" gives (5 × 60 + 30) × 60 = 19800 seconds, so 10:00 at that offset becomes
    // 04:30 UTC.
    if (m.captured(7).isEmpty()) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).isEmpty() ? 0 : m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (m.captured(8) == u"-" ? -1 : 1);
    }
    QDateTime result(day, time, Qt::OffsetFromUTC, offset);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

// "10:00:05.123Z" -> "10:00:05Z": the fraction after the first "." goes, up
// to the first character that is neither numeric nor ".".
QString withoutFraction(const QString& text) {
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return text;
    for (qsizetype i = dot; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'.' && !c.isNumber())
            return text.left(dot) + text.mid(i);
    }
    return text;
}

// {"utilization" or another key: number, "resets_at": date} as a limit.
std::optional<Limit> window(const QJsonValue& value, const QString& label, const QDateTime& at, double scale,
                            const QStringList& usedKeys, const QString& resetKey) {
    const auto fields = object(value);
    if (!fields)
        return std::nullopt;
    // The keys are tried in order and the first that holds a number wins. `scale` brings the
    // figure to a share: 42 with 0.01 becomes 0.42. An unreadable reset date does not discard the
    // limit; it only leaves the reset empty.
    for (const QString& key : usedKeys) {
        if (const auto used = number(fields->value(key)))
            return Limit{label, *used * scale, date(fields->value(resetKey)), at};
    }
    return std::nullopt;
}

// One element that is not an object rejects the whole array, so callers treat a malformed list as
// if it were absent.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

// An empty model list does not count as a figure, though it still differs from no list at all
// elsewhere.
bool hasAny(const Reading& r) {
    return r.session || r.week || (r.models && !r.models->isEmpty());
}

// The later of two optional dates, absent counting as the distant past.
bool isLater(const std::optional<QDateTime>& candidate, const std::optional<QDateTime>& current) {
    if (!candidate)
        return false;
    return !current || *candidate > *current;
}

// A week whose reset has come starts again at zero; its reset moves on in
// whole weeks until it lies after `now`.
void rollWeek(Limit& limit, const QDateTime& now) {
    if (!limit.resetsAt || *limit.resetsAt > now)
        return;
    const qint64 reset = limit.resetsAt->toMSecsSinceEpoch();
    // Whole weeks passed, plus one. A reset 10 days ago gives 1 + 1 = 2 weeks, landing 4 days
    // ahead; a reset exactly at `now` gives 0 + 1 and lands a full week ahead.
    const qint64 steps = (now.toMSecsSinceEpoch() - reset) / weekMs + 1;
    limit.used = 0;
    limit.resetsAt = QDateTime::fromMSecsSinceEpoch(reset + steps * weekMs, Qt::UTC);
}

// The member pointer lets one loop serve both session and week. On equal times the reading earlier
// in the list stays, so the order of `readings` breaks ties.
std::optional<Limit> newest(const QList<Reading>& readings, std::optional<Limit> Reading::*field) {
    std::optional<Limit> chosen;
    for (const Reading& r : readings) {
        const std::optional<Limit>& candidate = r.*field;
        if (candidate && (!chosen || isLater(candidate->asOf, chosen->asOf)))
            chosen = candidate;
    }
    return chosen;
}

} // namespace

std::optional<QDateTime> date(const QJsonValue& value) {
    if (value.isDouble())
        return fromSeconds(value.toDouble());
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    // Numeric text is tried before the ISO form, so "1700000000" is read as epoch seconds. Text
    // that is no number falls through to the ISO parser, which has no place for a fraction; that
    // is why it is cut off first.
    if (const auto seconds = number(value))
        return fromSeconds(*seconds);
    return isoDateTime(withoutFraction(value.toString()));
}

// Known types come from the table. Others are split at underscores and each piece gets a capital:
// "claude_max_plus" becomes "Claude Max Plus". A text of underscores alone leaves no pieces and
// gives nothing.
std::optional<QString> planName(const std::optional<QString>& organizationType) {
    if (!organizationType || organizationType->isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> known{
        {QStringLiteral("claude_max"), QStringLiteral("Claude Max")},
        {QStringLiteral("claude_pro"), QStringLiteral("Claude Pro")},
        {QStringLiteral("claude_team"), QStringLiteral("Claude Team")},
        {QStringLiteral("claude_enterprise"), QStringLiteral("Claude Enterprise")},
        {QStringLiteral("claude_free"), QStringLiteral("Claude Free")},
        {QStringLiteral("free"), QStringLiteral("Claude Free")},
    };
    if (const auto it = known.constFind(*organizationType); it != known.cend())
        return *it;
    QStringList pieces = organizationType->split(u'_', Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece = piece.left(1).toUpper() + piece.mid(1);
    const QString name = pieces.join(u' ');
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Takes the last underscore-separated piece if it is an integer followed by "x": "default_max_20x"
// gives "20x", while "default_max" gives nothing.
std::optional<QString> planTier(const QString& tier) {
    const QStringList pieces = tier.split(u'_', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString last = pieces.last();
    if (!last.endsWith(u'x'))
        return std::nullopt;
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString count = last.chopped(1);
    bool fits = false;
    count.toLongLong(&fits);
    // The pattern settles the form and the conversion the range, so digits too many for 64 bits
    // are refused as well.
    if (!integer.match(count).hasMatch() || !fits)
        return std::nullopt;
    return last;
}

// Fills only the identity fields; read adds the limits after the merge. The full name goes before
// the display name, and the user's own tier before the organization's.
Snapshot parseAccount(const QJsonObject& account) {
    Snapshot s;
    s.accountName = nonEmpty(account.value(QStringLiteral("fullName")));
    if (!s.accountName)
        s.accountName = nonEmpty(account.value(QStringLiteral("displayName")));
    s.email = nonEmpty(account.value(QStringLiteral("emailAddress")));
    s.plan = planName(nonEmpty(account.value(QStringLiteral("organizationType"))));
    auto tier = nonEmpty(account.value(QStringLiteral("userRateLimitTier")));
    // The organization's tier steps in only when the user's is missing or blank. A user tier that
    // is present but not of the expected form leaves the plan tier unset.
    if (!tier)
        tier = nonEmpty(account.value(QStringLiteral("organizationRateLimitTier")));
    if (tier)
        s.planTier = planTier(*tier);
    return s;
}

std::optional<Reading> parseCache(const std::optional<QJsonObject>& cache, const std::optional<QString>& accountID) {
    if (!cache)
        return std::nullopt;
    const auto fetchedMs = number(cache->value(QStringLiteral("fetchedAtMs")));
    const auto utilization = object(cache->value(QStringLiteral("utilization")));
    if (!fetchedMs || !utilization)
        return std::nullopt;
    const QJsonValue owner = cache->value(QStringLiteral("accountUuid"));
    // Figures cached for a different account must not show under this one. The check needs both
    // ids; if either is missing, the cache is accepted.
    if (owner.isString() && accountID && owner.toString() != *accountID)
        return std::nullopt;
    // The stamp is in milliseconds and fromSeconds expects seconds, hence the division. Without a
    // usable stamp merge could not rank the reading, so it is dropped.
    const auto fetched = fromSeconds(*fetchedMs / 1000.0);
    if (!fetched)
        return std::nullopt;
    return parseUtilization(*utilization, *fetched);
}

// Reads the `limits` list first and then fills the gaps from the separate per-window fields.
// Session and week fall back one by one, the models only as a group.
std::optional<Reading> parseUtilization(const QJsonObject& utilization, const QDateTime& at) {
    Reading r;
    r.at = at;
    const QStringList usedKey{QStringLiteral("utilization")};
    const QString resetKey = QStringLiteral("resets_at");
    if (const auto limits = arrayOfObjects(utilization.value(QStringLiteral("limits")))) {
        // From here on an empty list means that the list was present but named no models, which
        // keeps the per-model fields below from being consulted.
        r.models = QList<Limit>();
        for (const QJsonValue& element : *limits) {
            const QJsonObject row = element.toObject();
            const auto percent = number(row.value(QStringLiteral("percent")));
            if (!percent)
                continue;
            // Percent to share: 40 becomes 0.4. The label stays empty until the row's kind is
            // known.
            const Limit base{QString(), *percent / 100.0, date(row.value(resetKey)), at};
            const QJsonValue kind = row.value(QStringLiteral("kind"));
            const QString kindText = kind.isString() ? kind.toString() : QString();
            const QJsonObject scope = row.value(QStringLiteral("scope")).toObject();
            QJsonValue name = scope.value(QStringLiteral("model")).toObject().value(QStringLiteral("display_name"));
            // A row scoped to a surface instead of a model is labelled with the surface's name.
            if (!name.isString())
                name = scope.value(QStringLiteral("surface")).toObject().value(QStringLiteral("display_name"));
            // Later rows of the same kind replace earlier ones for session and week, while model
            // rows pile up in order. A row that fits none of the three cases is skipped.
            if (kindText == u"session") {
                r.session = base;
                r.session->label = QStringLiteral("Session");
            } else if (kindText == u"weekly_all") {
                r.week = base;
                r.week->label = QStringLiteral("Week");
            } else if (row.value(QStringLiteral("group")) == QJsonValue(QStringLiteral("weekly")) && name.isString() &&
                       !name.toString().isEmpty()) {
                Limit model = base;
                model.label = name.toString();
                r.models->append(model);
            }
        }
    }
    if (!r.session)
        r.session = window(utilization.value(QStringLiteral("five_hour")), QStringLiteral("Session"), at, 0.01,
                           usedKey, resetKey);
    if (!r.week)
        r.week = window(utilization.value(QStringLiteral("seven_day")), QStringLiteral("Week"), at, 0.01, usedKey,
                        resetKey);
    if (!r.models) {
        QList<Limit> models;
        for (const auto& [key, label] : {std::pair{"seven_day_opus", "Opus"}, std::pair{"seven_day_sonnet", "Sonnet"}}) {
            if (const auto limit = window(utilization.value(QLatin1String(key)), QString::fromLatin1(label), at,
                                          0.01, usedKey, resetKey))
                models.append(*limit);
        }
        // Left unset when neither field gave a limit, so merge does not take this reading as the
        // base for the model rows.
        if (!models.isEmpty())
            r.models = models;
    }
    if (!hasAny(r))
        return std::nullopt;
    return r;
}

// `at` is the caller's time for the data, since it becomes the stamp of every limit here; read
// passes the file's modification time.
std::optional<Reading> parseStatusLine(const QByteArray& data, const QDateTime& at) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const auto limits = object(document.object().value(QStringLiteral("rate_limits")));
    if (!document.isObject() || !limits)
        return std::nullopt;
    Reading r;
    r.at = at;
    // The first name is preferred and the second is used if it holds no number; both are
    // percentages, scaled by 0.01.
    const QStringList usedKeys{QStringLiteral("used_percentage"), QStringLiteral("utilization")};
    const QString resetKey = QStringLiteral("resets_at");
    r.session = window(limits->value(QStringLiteral("five_hour")), QStringLiteral("Session"), at, 0.01, usedKeys,
                       resetKey);
    r.week = window(limits->value(QStringLiteral("seven_day")), QStringLiteral("Week"), at, 0.01, usedKeys, resetKey);
    if (const auto scoped = arrayOfObjects(limits->value(QStringLiteral("model_scoped")))) {
        r.models = QList<Limit>();
        for (const QJsonValue& element : *scoped) {
            const QJsonObject row = element.toObject();
            const QJsonValue name = row.value(QStringLiteral("display_name"));
            const auto used = number(row.value(QStringLiteral("utilization")));
            // A row without a name or a figure is dropped alone; the others still count.
            if (!name.isString() || name.toString().isEmpty() || !used)
                continue;
            r.models->append(Limit{name.toString(), *used / 100.0, date(row.value(resetKey)), at});
        }
    }
    if (!hasAny(r))
        return std::nullopt;
    return r;
}

std::optional<Reading> parseRateLimitInfo(const QJsonObject& info, const QDateTime& at,
                                          const QStringList& modelLabels) {
    // Figures in this layout are already shares, so the windows below use a scale of 1, where the
    // other two parsers divide by 100.
    const auto windows = object(info.value(QStringLiteral("unifiedWindows")));
    if (!windows)
        return std::nullopt;
    Reading r;
    r.at = at;
    const QStringList usedKey{QStringLiteral("utilization")};
    const QString resetKey = QStringLiteral("resetsAt");
    r.session = window(windows->value(QStringLiteral("five_hour")), QStringLiteral("Session"), at, 1, usedKey, resetKey);
    r.week = window(windows->value(QStringLiteral("seven_day")), QStringLiteral("Week"), at, 1, usedKey, resetKey);
    // The window carries no model name of its own, so it can be attributed only when exactly one
    // label is on offer.
    if (modelLabels.size() == 1) {
        if (const auto model = window(windows->value(QStringLiteral("seven_day_overage_included")),
                                      modelLabels.first(), at, 1, usedKey, resetKey)) {
            r.models = QList<Limit>{*model};
            // Marks the list as covering one model, so merge lays it over a full list instead of
            // letting it replace the others.
            r.modelsArePartial = true;
        }
    }
    if (!r.session && !r.week && !r.models)
        return std::nullopt;
    return r;
}

// Session and week are chosen independently, so they may come from different readings. Model rows
// start from the newest complete list and take newer single rows from partial ones.
Merged merge(const QList<Reading>& readings, const QDateTime& now) {
    Merged m;
    m.session = newest(readings, &Reading::session);
    m.week = newest(readings, &Reading::week);
    // A finished session goes to zero and loses its reset time; unlike a week, it is not moved on
    // to a next one.
    if (m.session && m.session->resetsAt && *m.session->resetsAt <= now) {
        m.session->used = 0;
        m.session->resetsAt.reset();
    }
    if (m.week)
        rollWeek(*m.week, now);

    // Points into `readings`, which must not change while it is in use. Without a complete list
    // there is no base, and partial rows alone give no models.
    const Reading* base = nullptr;
    for (const Reading& r : readings) {
        if (r.models && !r.modelsArePartial && (!base || r.at > base->at))
            base = &r;
    }
    if (base) {
        QList<Limit> models = *base->models;
        for (const Reading& r : readings) {
            if (!r.models || !r.modelsArePartial)
                continue;
            for (const Limit& row : *r.models) {
                // Rows are matched by label, and a newer one replaces the base row whole, reset
                // time included. A partial row whose label is not in the base list is not added.
                for (Limit& target : models) {
                    if (target.label != row.label)
                        continue;
                    if (isLater(row.asOf, target.asOf))
                        target = row;
                    break;
                }
            }
        }
        // Comes after the overlay, so that the rows are compared by observation time first and
        // only the winners are rolled forward.
        for (Limit& row : models)
            rollWeek(row, now);
        m.models = models;
    }

    // Raises the merged time to the latest observation among the figures kept. Rolling a window on
    // leaves its `asOf` alone, so the result tells how old the data is, not when it was merged.
    const auto later = [&m](const std::optional<Limit>& limit) {
        if (limit && isLater(limit->asOf, m.at))
            m.at = limit->asOf;
    };
    later(m.session);
    later(m.week);
    for (const Limit& row : m.models.value_or(QList<Limit>()))
        later(row);
    return m;
}

Snapshot read(const QDateTime& now, const QList<Reading>& extra) {
    return read(now, extra, Paths::home() + QStringLiteral("/.claude.json"),
                Paths::supportFolder() + QStringLiteral("/usage.json"));
}

// The sources are independent: if the account file is missing or malformed, the identity fields
// stay empty, but the status file and the extra readings still count.
Snapshot read(const QDateTime& now, const QList<Reading>& extra, const QString& accountFile,
              const QString& statusFile) {
    Snapshot snapshot;
    QList<Reading> readings;
    const Expected<QByteArray> accountText = RegularFile::read(accountFile);
    const QJsonDocument accountDocument = QJsonDocument::fromJson(accountText ? *accountText : QByteArray());
    if (accountDocument.isObject()) {
        const QJsonObject top = accountDocument.object();
        const QJsonObject account = top.value(QStringLiteral("oauthAccount")).toObject();
        snapshot = parseAccount(account);
        const QJsonValue id = account.value(QStringLiteral("accountUuid"));
        // The account id goes along so that parseCache can refuse figures cached for someone else.
        const auto cache = parseCache(object(top.value(QStringLiteral("cachedUsageUtilization"))),
                                      id.isString() ? std::optional<QString>(id.toString()) : std::nullopt);
        if (cache)
            readings.append(*cache);
    }
    QFile status;
    if (RegularFile::open(status, statusFile)) {
        const QByteArray data = status.readAll();
        // Content and time are taken through the same open file, so a rename that puts a new file
        // at the path in between cannot pair old data with a new stamp.
        const QDateTime modified = status.fileTime(QFileDevice::FileModificationTime).toUTC();
        if (status.error() == QFileDevice::NoError && modified.isValid()) {
            if (const auto reading = parseStatusLine(data, modified))
                readings.append(*reading);
        }
    }
    // Extra readings come last, so on equal times the figures from the files win in merge.
    readings.append(extra);
    const Merged merged = merge(readings, now);
    snapshot.session = merged.session;
    snapshot.week = merged.week;
    snapshot.modelWeeks = merged.models.value_or(QList<Limit>());
    snapshot.updatedAt = merged.at;
    return snapshot;
}

} // namespace kestro::UsageReader
