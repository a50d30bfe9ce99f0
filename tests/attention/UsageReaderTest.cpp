/*
 * Pins down how usage figures from different sources become one snapshot. Each parser turns its
 * own JSON form into a Reading: percentages or fractions become shares where 1.0 is the full
 * limit, and figures that cannot be used are left out. merge then picks the newest figure for each
 * field and rolls windows that have ended, and read joins the account file, the status-line file
 * and pushed readings through it. Two times matter throughout: a reading's own time and the asOf
 * of each limit. Times are fixed UTC values passed in, so no result depends on the clock.
 */
#include "attention/UsageReader.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

using UsageReader::Reading;

// The same instant as the fetchedAtMs of 1750000000000 in the cache test, there in milliseconds.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

QDateTime utc(qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }

// Text that is not a JSON object gives an empty object, so a typo in a test's JSON shows up as
// absent fields.
QJsonObject jsonOf(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(UsageReader, DatesFromNumbersTextsAndIsoForms) {
    // Numbers and numeric texts are seconds since the epoch, and a number keeps its fraction. ISO
    // texts need a time and a zone, and their fraction is dropped: 10:00:05.999999 at -01:30
    // becomes 11:30:05 UTC. A day that does not exist, such as 30 February, gives no date, nor do
    // surrounding spaces or a decimal comma.
    const struct {
        QJsonValue value;
        std::optional<QDateTime> expected;
    } cases[] = {
        {QJsonValue(1'700'000'000), utc(1'700'000'000)},
        {QJsonValue(1'700'000'000.5), QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC)},
        {QJsonValue("1700000000"), utc(1'700'000'000)},
        {QJsonValue("+1e3"), utc(1000)},
        {QJsonValue("2025-06-01T10:00:05.123Z"), QDateTime(QDate(2025, 6, 1), QTime(10, 0, 5), Qt::UTC)},
        {QJsonValue("2025-06-01T10:00:05Z"), QDateTime(QDate(2025, 6, 1), QTime(10, 0, 5), Qt::UTC)},
        {QJsonValue("2025-06-01T12:00:05+02:00"), QDateTime(QDate(2025, 6, 1), QTime(10, 0, 5), Qt::UTC)},
        {QJsonValue("2025-06-01T10:00:05.999999-0130"), QDateTime(QDate(2025, 6, 1), QTime(11, 30, 5), Qt::UTC)},
        {QJsonValue("2025-06-01T10:00:05"), std::nullopt},
        {QJsonValue("2025-06-01"), std::nullopt},
        {QJsonValue("2025-02-30T10:00:05Z"), std::nullopt},
        {QJsonValue(" 1700000000"), std::nullopt},
        {QJsonValue("1,5"), std::nullopt},
        {QJsonValue(""), std::nullopt},
        {QJsonValue(true), std::nullopt},
        {QJsonValue(), std::nullopt},
        {QJsonValue(QJsonObject()), std::nullopt},
        // Figures that are no finite number are no date.
        {QJsonValue("nan"), std::nullopt},
        {QJsonValue("inf"), std::nullopt},
        {QJsonValue("-1e999"), std::nullopt},
        {QJsonValue(1e300), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageReader::date(c.value), c.expected) << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
}

TEST(UsageReader, PlanNamesAndTiers) {
    // Names split at underscores, empty parts vanish and each word is capitalised, so "__my__org_"
    // gives "My Org". A bare "free" is special and gains the "Claude" prefix. An empty text counts
    // as no plan.
    const std::pair<std::optional<QString>, std::optional<QString>> names[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("claude_max"), QString("Claude Max")},
        {QString("claude_pro"), QString("Claude Pro")},
        {QString("claude_team"), QString("Claude Team")},
        {QString("claude_enterprise"), QString("Claude Enterprise")},
        {QString("claude_free"), QString("Claude Free")},
        {QString("free"), QString("Claude Free")},
        {QString("Claude_Max"), QString("Claude Max")},
        {QString("some_team_plan"), QString("Some Team Plan")},
        {QString("__my__org_"), QString("My Org")},
    };
    for (const auto& [type, plan] : names)
        EXPECT_EQ(UsageReader::planName(type), plan) << type.value_or("-").toStdString();

    // The last part that is not empty decides, so "5x__" still gives "5x". It must be a whole
    // number, a minus sign allowed, followed by a small x; "5.5x", "5X" and a lone "x" give no
    // tier.
    const std::pair<QString, std::optional<QString>> tiers[] = {
        {"default_claude_max_20x", QString("20x")},
        {"tier_5x", QString("5x")},
        {"5x__", QString("5x")},
        {"tier_-2x", QString("-2x")},
        {"tier_x", std::nullopt},
        {"default_claude_pro", std::nullopt},
        {"tier_5.5x", std::nullopt},
        {"tier_5X", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [tier, expected] : tiers)
        EXPECT_EQ(UsageReader::planTier(tier), expected) << tier.toStdString();
}

TEST(UsageReader, AccountFieldsTrimmedAndFallingBack) {
    // A field that is blank after trimming counts as absent and passes the turn to the next:
    // fullName holds only white space, so displayName gives "Ada", and the empty user tier yields
    // to the organization's "x_20x".
    const auto s = UsageReader::parseAccount(jsonOf(R"({
        "fullName": " \t ", "displayName": " Ada ", "emailAddress": "ada@example.com\t",
        "organizationType": " claude_max ", "userRateLimitTier": "", "organizationRateLimitTier": "x_20x"})"));
    EXPECT_EQ(s.accountName, QString("Ada"));
    EXPECT_EQ(s.email, QString("ada@example.com"));
    EXPECT_EQ(s.plan, QString("Claude Max"));
    EXPECT_EQ(s.planTier, QString("20x"));
    EXPECT_FALSE(s.session);
    // Values of the wrong type are treated as absent, not converted, so nothing at all is set.
    const auto wrong = UsageReader::parseAccount(jsonOf(R"({"fullName": 3, "organizationType": true})"));
    EXPECT_EQ(wrong, UsageReader::Snapshot());
}

TEST(UsageReader, UtilizationPercentagesLimitsAndFallbacks) {
    // These figures are percentages: 50 becomes 0.5, and 120 becomes 1.2 because a limit may be
    // exceeded and is not capped. The text "7.5" is read as a number and gives 0.075. Sonnet has a
    // reset time but no utilization, so it gets no row.
    const QJsonObject fixed = jsonOf(R"({
        "five_hour": {"utilization": 50, "resets_at": "2025-06-01T10:00:05.123Z"},
        "seven_day": {"utilization": 120},
        "seven_day_opus": {"utilization": "7.5"},
        "seven_day_sonnet": {"resets_at": 5}})");
    const auto r = UsageReader::parseUtilization(fixed, kAt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->session, (UsageLimit{"Session", 0.5, QDateTime(QDate(2025, 6, 1), QTime(10, 0, 5), Qt::UTC), kAt}));
    EXPECT_EQ(r->week, (UsageLimit{"Week", 1.2, std::nullopt, kAt}));
    EXPECT_EQ(r->models, (QList<UsageLimit>{{"Opus", 0.075, std::nullopt, kAt}}));
    EXPECT_EQ(r->at, kAt);
    EXPECT_FALSE(r->modelsArePartial);

    // "limits" wins over the fixed keys; later session rows replace earlier
    // ones; model rows need the weekly group and a name.
    QJsonObject listed = fixed;
    // The second session row replaces the first, giving 0.2 and a reset at 60. The fifth row's
    // model name is a number, so the surface name "Code" is used. The monthly row is in the wrong
    // group and the next one has no name, so both drop out. The last row's kind is no string, yet
    // its group and name are enough for "Web".
    listed.insert("limits", QJsonDocument::fromJson(R"([
        {"kind": "session", "percent": 10},
        {"kind": "session", "percent": 20, "resets_at": 60},
        {"kind": "weekly_all"},
        {"kind": "weekly_model", "group": "weekly", "percent": 30, "scope": {"model": {"display_name": "Opus 5"}}},
        {"kind": "weekly_surface", "group": "weekly", "percent": 40, "scope": {"model": {"display_name": 1}, "surface": {"display_name": "Code"}}},
        {"kind": "monthly", "group": "monthly", "percent": 50, "scope": {"model": {"display_name": "Haiku"}}},
        {"group": "weekly", "percent": 60},
        {"kind": 7, "group": "weekly", "percent": 70, "scope": {"surface": {"display_name": "Web"}}}
    ])").array());
    const auto l = UsageReader::parseUtilization(listed, kAt);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->session, (UsageLimit{"Session", 0.2, utc(60), kAt}));
    EXPECT_EQ(l->week, (UsageLimit{"Week", 1.2, std::nullopt, kAt})); // no weekly_all percent: seven_day
    // The rows keep the order of the list, and the "Opus" row from the fixed keys is not mixed in.
    EXPECT_EQ(l->models, (QList<UsageLimit>{{"Opus 5", 0.3, std::nullopt, kAt},
                                       {"Code", 0.4, std::nullopt, kAt},
                                       {"Web", 0.7, std::nullopt, kAt}}));

    // An empty "limits" list says there are no model rows.
    QJsonObject empty = fixed;
    empty.insert("limits", QJsonArray());
    EXPECT_EQ(UsageReader::parseUtilization(empty, kAt)->models, QList<UsageLimit>());

    // One element that is no object makes the list count as absent.
    QJsonObject broken = fixed;
    broken.insert("limits", QJsonArray{QJsonObject{{"kind", "session"}, {"percent", 99}}, 3});
    // Even the valid session row with 99 percent is ignored, so both the session and the models
    // come from the fixed keys again.
    const auto b = UsageReader::parseUtilization(broken, kAt);
    EXPECT_EQ(b->session->used, 0.5);
    EXPECT_EQ(b->models, r->models);

    // Without one usable figure there is no reading at all. An empty "limits" list does not count
    // as a figure, and "nan", "inf" and a boolean are no numbers here.
    EXPECT_FALSE(UsageReader::parseUtilization(jsonOf(R"({"limits": [], "five_hour": {"utilization": "nan"}})"), kAt));
    EXPECT_FALSE(UsageReader::parseUtilization(jsonOf(R"({"five_hour": {"utilization": "inf"}})"), kAt));
    EXPECT_FALSE(UsageReader::parseUtilization(jsonOf(R"({"five_hour": {"utilization": true}})"), kAt));
}

TEST(UsageReader, CacheBelongsToTheAccountOrToNobody) {
    const QJsonObject cache = jsonOf(R"({"fetchedAtMs": 1750000000000, "accountUuid": "a-1",
                                       "utilization": {"five_hour": {"utilization": 50}}})");
    QJsonObject anonymous = cache;
    anonymous.remove("accountUuid");
    // The cache is refused only when both account ids are known and differ. If either is missing
    // it is accepted, as the third and fourth cases show. A fetch time that is no date or a
    // utilization that is no object also rules it out.
    const struct {
        std::optional<QJsonObject> cache;
        std::optional<QString> account;
        bool used;
    } cases[] = {
        {cache, QString("a-1"), true},
        {cache, QString("b-2"), false},
        {cache, std::nullopt, true},
        {anonymous, QString("b-2"), true},
        {std::nullopt, QString("a-1"), false},
        {jsonOf(R"({"fetchedAtMs": "x", "utilization": {"five_hour": {"utilization": 50}}})"), std::nullopt, false},
        {jsonOf(R"({"fetchedAtMs": 1, "utilization": []})"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto r = UsageReader::parseCache(c.cache, c.account);
        EXPECT_EQ(r.has_value(), c.used) << c.account.value_or("-").toStdString();
        if (r) {
            EXPECT_EQ(r->at, kAt);
        }
    }
}

TEST(UsageReader, StatusLineInput) {
    // For the two windows used_percentage comes first and utilization is the fallback, so the
    // session is 0.5 and not 0.9, and the week 0.3. Model rows read utilization alone: Opus gets
    // 0.1 despite the 99, Sonnet has none and is dropped, and the last entry has no name.
    const auto r = UsageReader::parseStatusLine(R"({"rate_limits": {
        "five_hour": {"used_percentage": 50, "utilization": 90, "resets_at": 1750003600},
        "seven_day": {"utilization": 30},
        "model_scoped": [{"display_name": "Opus", "utilization": 10, "used_percentage": 99},
                         {"display_name": "Sonnet", "used_percentage": 20},
                         {"utilization": 5}]}})",
                                                kAt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->session, (UsageLimit{"Session", 0.5, utc(1'750'003'600), kAt}));
    EXPECT_EQ(r->week, (UsageLimit{"Week", 0.3, std::nullopt, kAt}));
    EXPECT_EQ(r->models, (QList<UsageLimit>{{"Opus", 0.1, std::nullopt, kAt}}));
    // Other valid status input, an empty rate_limits object, a root that is no object and broken
    // JSON all end in no reading.
    EXPECT_FALSE(UsageReader::parseStatusLine(R"({"model": {"id": "x"}})", kAt));
    EXPECT_FALSE(UsageReader::parseStatusLine(R"({"rate_limits": {}})", kAt));
    EXPECT_FALSE(UsageReader::parseStatusLine("[1]", kAt));
    EXPECT_FALSE(UsageReader::parseStatusLine("not json", kAt));
}

TEST(UsageReader, RateLimitInfoFractionsAndTheOneModelRule) {
    // Utilization is already a fraction here and is not divided by 100. The reset key is resetsAt;
    // the week's resets_at belongs to another form and is ignored, so the week has no reset time.
    const QJsonObject info = jsonOf(R"({"unifiedWindows": {
        "five_hour": {"utilization": 0.5, "resetsAt": 1750003600},
        "seven_day": {"utilization": 0.25, "resets_at": 1750003600},
        "seven_day_overage_included": {"utilization": 0.75}}})");
    const auto none = UsageReader::parseRateLimitInfo(info, kAt, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->session, (UsageLimit{"Session", 0.5, utc(1'750'003'600), kAt}));
    EXPECT_EQ(none->week, (UsageLimit{"Week", 0.25, std::nullopt, kAt}));
    EXPECT_FALSE(none->models);
    // The overage window does not say which model it means. Its 0.75 can be given to a model only
    // if exactly one name is known, so neither an empty list nor two names produce a row.
    EXPECT_FALSE(UsageReader::parseRateLimitInfo(info, kAt, {"Opus", "Sonnet"})->models);
    const auto one = UsageReader::parseRateLimitInfo(info, kAt, {"Opus"});
    EXPECT_EQ(one->models, (QList<UsageLimit>{{"Opus", 0.75, std::nullopt, kAt}}));
    // Marked partial because one row says nothing about other models; merge may use it to refresh
    // a list but not to replace one.
    EXPECT_TRUE(one->modelsArePartial);

    EXPECT_FALSE(UsageReader::parseRateLimitInfo(jsonOf(R"({"status": "allowed"})"), kAt, {}));
    EXPECT_FALSE(UsageReader::parseRateLimitInfo(jsonOf(R"({"unifiedWindows": {"five_hour": {}}})"), kAt, {"Opus"}));
}

// The time at belongs to the whole reading and is independent of the asOf in its limits, which
// lets the merge tests set the two against each other.
Reading reading(qint64 at, std::optional<UsageLimit> session, std::optional<UsageLimit> week = std::nullopt,
                std::optional<QList<UsageLimit>> models = std::nullopt, bool partial = false) {
    return Reading{session, week, models, utc(at), partial};
}

UsageLimit limit(const char* label, double used, std::optional<qint64> asOf, std::optional<qint64> resetsAt = {}) {
    return UsageLimit{label, used, resetsAt ? std::optional(utc(*resetsAt)) : std::nullopt,
                 asOf ? std::optional(utc(*asOf)) : std::nullopt};
}

TEST(UsageReader, MergeTakesTheNewestFigurePerField) {
    const qint64 now = 1'000'000;
    // Equal times keep the earlier reading; an absent asOf is the distant past.
    const auto m = UsageReader::merge({reading(10, limit("Session", 0.1, 100), limit("Week", 0.1, std::nullopt)),
                                       reading(20, limit("Session", 0.2, 100), limit("Week", 0.2, 50)),
                                       reading(30, limit("Session", 0.3, 90))},
                                      utc(now));
    EXPECT_EQ(m.session->used, 0.1);
    EXPECT_EQ(m.week->used, 0.2);
    EXPECT_FALSE(m.models);
    // The merged time is the newest asOf, 100, and not the latest reading's 30.
    EXPECT_EQ(m.at, utc(100));
    EXPECT_EQ(UsageReader::merge({}, utc(now)), UsageReader::Merged());

    // A session whose reset equals now has started again.
    const auto rolled = UsageReader::merge({reading(1, limit("Session", 0.9, 5, now))}, utc(now));
    EXPECT_EQ(rolled.session, limit("Session", 0, 5));
}

TEST(UsageReader, WeeksRollOverInWholeWeeks) {
    const qint64 week = 604'800;
    const qint64 now = 2'000'000'000;
    // A passed reset moves on by whole weeks until it lies after now. Fifteen days back needs
    // three weeks and lands six days ahead; a reset at now or exactly one week back lands a full
    // week ahead. The last case lies 1,653,439 whole weeks and 92,800 seconds back, so it ends
    // 512,000 seconds ahead; it calls for a division, as stepping week by week would take over a
    // million rounds.
    const struct {
        qint64 reset;
        qint64 expected;
    } cases[] = {
        {now - 15 * 86'400, now - 15 * 86'400 + 3 * week},
        {now, now + week},
        {now - week, now + week},
        {now + 1, now + 1},
        {now - 1'000'000'000'000, now - 1'000'000'000'000 + (1'000'000'000'000 / week + 1) * week},
    };
    for (const auto& c : cases) {
        // The same reset goes into the week and into a model row, since both follow the weekly
        // rule.
        const auto m = UsageReader::merge(
            {reading(1, std::nullopt, limit("Week", 0.5, 1, c.reset),
                     QList<UsageLimit>{limit("Opus", 0.5, 1, c.reset)})},
            utc(now));
        EXPECT_EQ(m.week->resetsAt, utc(c.expected)) << c.reset;
        // Any roll clears the usage; of these cases only now + 1 has not ended yet and keeps its
        // 0.5.
        EXPECT_EQ(m.week->used, c.reset > now ? 0.5 : 0.0);
        EXPECT_EQ(m.models->first().resetsAt, utc(c.expected));
        EXPECT_GT(*m.week->resetsAt, utc(now));
    }
}

TEST(UsageReader, ModelRowsComeFromTheNewestCompleteListAndPartialRowsOnlyRefreshIt) {
    const qint64 now = 1'000'000;
    const QList<UsageLimit> older{limit("Opus", 0.1, 10), limit("Sonnet", 0.2, 10)};
    const QList<UsageLimit> newer{limit("Opus", 0.3, 20)};
    // The newest complete list wins, the first one on equal times, an empty
    // list included.
    EXPECT_EQ(UsageReader::merge({reading(10, {}, {}, older), reading(20, {}, {}, newer)}, utc(now)).models, newer);
    EXPECT_EQ(UsageReader::merge({reading(20, {}, {}, newer), reading(20, {}, {}, older)}, utc(now)).models, newer);
    // An empty list has no row that could carry an asOf, so its age has to come from the reading
    // itself.
    EXPECT_EQ(
        UsageReader::merge({reading(10, {}, {}, older), reading(20, {}, {}, QList<UsageLimit>())}, utc(now)).models,
        QList<UsageLimit>());

    const Reading partialNewer = reading(30, {}, {}, QList<UsageLimit>{limit("Sonnet", 0.5, 30)}, true);
    const Reading partialStale = reading(30, {}, {}, QList<UsageLimit>{limit("Opus", 0.5, 10)}, true);
    const Reading partialUnknown = reading(30, {}, {}, QList<UsageLimit>{limit("Haiku", 0.5, 30)}, true);
    // Sonnet's asOf of 30 beats 10 and replaces the row. The partial Opus row is as old as the
    // existing one, so 0.1 stays, even though its reading is newer. Haiku is not in the complete
    // list and is not added.
    const auto merged =
        UsageReader::merge({reading(10, {}, {}, older), partialNewer, partialStale, partialUnknown}, utc(now));
    EXPECT_EQ(merged.models, (QList<UsageLimit>{limit("Opus", 0.1, 10), limit("Sonnet", 0.5, 30)}));
    EXPECT_EQ(merged.at, utc(30));
    // With no complete list to refresh, partial rows alone give no models.
    EXPECT_FALSE(UsageReader::merge({partialNewer}, utc(now)).models);
}

TEST(UsageReader, ReadMergesTheFilesWithPushedReadings) {
    test::TempHome home;
    // The fetch time of 1,000,000 milliseconds is second 1000, which makes the cache the oldest of
    // the three sources.
    const QString account = home.write(".claude.json", R"({
        "oauthAccount": {"fullName": "Ada", "accountUuid": "a-1", "organizationType": "claude_pro"},
        "cachedUsageUtilization": {"fetchedAtMs": 1000000, "accountUuid": "a-1",
            "utilization": {"five_hour": {"utilization": 10}, "seven_day": {"utilization": 20},
                            "seven_day_opus": {"utilization": 30}}}})");
    const QString status = home.write("usage.json", R"({"rate_limits": {"five_hour": {"used_percentage": 40}}})");
    QFile file(status);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The status input carries no time of its own, so the file's modification time dates its
    // figures. The file has to be open for this, and ReadWrite keeps its contents.
    ASSERT_TRUE(file.setFileTime(utc(2000), QFileDevice::FileModificationTime));
    file.close();

    const auto pushed = reading(3000, std::nullopt, limit("Week", 0.6, 3000));
    // Each field ends up with a different source: the session from the status file at 2000, the
    // week from the pushed reading at 3000, and Opus from the cache at 1000, which alone has model
    // rows. updatedAt is the newest of these times.
    const auto s = UsageReader::read(utc(5000), {pushed}, account, status);
    EXPECT_EQ(s.accountName, QString("Ada"));
    EXPECT_EQ(s.plan, QString("Claude Pro"));
    EXPECT_EQ(s.session, limit("Session", 0.4, 2000));
    EXPECT_EQ(s.week, limit("Week", 0.6, 3000));
    EXPECT_EQ(s.modelWeeks, QList<UsageLimit>{limit("Opus", 0.3, 1000)});
    EXPECT_EQ(s.updatedAt, utc(3000));

    // Broken or missing files only drop their source.
    home.write(".claude.json", "{not json");
    // With both files unusable and nothing pushed, the result is an empty snapshot and not an
    // error.
    const auto fallback = UsageReader::read(utc(5000), {}, account, home.file("missing.json"));
    EXPECT_EQ(fallback, UsageReader::Snapshot());
}

} // namespace
} // namespace kestro
