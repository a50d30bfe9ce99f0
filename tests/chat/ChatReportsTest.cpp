// The answers to the report requests of the native commands, and what the
// pinned agent CLI answers to them (tests/fixtures/chat/reports.*).
#include "chat/ChatContextReport.h"
#include "chat/ChatMCPServer.h"
#include "chat/ChatStatusReport.h"
#include "chat/ChatUsageReport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

namespace kestro {
namespace {

// Malformed text is reported but does not stop the test, which goes on with an empty object. A
// top-level array parses without error and also gives an empty object, so replies must be written
// as objects.
QJsonObject jsonOf(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// A fixed time of reading, passed in so that no result depends on the clock. It is
// 2027-01-15T08:00:00Z, the same instant as resets_at below.
const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

TEST(ChatReports, Usage) {
    // The limits in display order, the breakdown rows that have a name and a
    // number, the conversation's cost and the plan's name.
    const ChatUsageReport full = ChatUsageReport::from(jsonOf(R"({
        "rate_limits": {
            "five_hour": {"utilization": 42, "resets_at": "2027-01-15T08:00:00Z"},
            "seven_day": {"utilization": 10},
            "seven_day_opus": {"utilization": 5},
            "seven_day_breakdown": {"rows": [
                {"display_name": "Chat", "percent": 12}, {"display_name": "Code", "percent": 7.5},
                {"display_name": "Text", "percent": "3"}, {"percent": 1}, "row"]}},
        "session": {"total_cost_usd": 0.25},
        "subscription_type": "max"})"),
                                                       at);
    // The fourth key, seven_day_breakdown, is no limit of its own; its rows go to the separate
    // breakdown list. The size is asserted because the lines below index into the list.
    ASSERT_EQ(full.limits.size(), 3);
    EXPECT_EQ(full.limits[0].label, QStringLiteral("Session"));
    // Utilization arrives in percent and is kept as a fraction, 42 as 0.42, whereas breakdown rows
    // keep their percent as it is.
    EXPECT_DOUBLE_EQ(full.limits[0].used, 0.42);
    EXPECT_EQ(full.limits[0].resetsAt, QDateTime::fromString("2027-01-15T08:00:00Z", Qt::ISODate));
    EXPECT_EQ(full.limits[0].asOf, at);
    EXPECT_EQ(full.limits[1].label, QStringLiteral("Week"));
    EXPECT_EQ(full.limits[2].label, QStringLiteral("Opus"));
    // Three rows fall out: a percent written as a string, a row without a name, and an entry that
    // is no object.
    EXPECT_EQ(full.breakdown, (QList<ChatUsageReport::BreakdownRow>{{"Chat", 12.0}, {"Code", 7.5}}));
    EXPECT_EQ(full.costUSD, 0.25);
    EXPECT_EQ(full.plan, QStringLiteral("Claude Max"));

    // No limits object still reads the cost and the plan; a numeric plan
    // type and a mistyped session give none.
    const ChatUsageReport noLimits = ChatUsageReport::from(jsonOf(R"({"session": {"total_cost_usd": 1}, "subscription_type": "pro"})"), at);
    EXPECT_TRUE(noLimits.limits.isEmpty());
    EXPECT_TRUE(noLimits.breakdown.isEmpty());
    EXPECT_EQ(noLimits.costUSD, 1.0);
    EXPECT_EQ(noLimits.plan, QStringLiteral("Claude Pro"));
    // Each value of the wrong type counts as absent, and the time passed in leaves no trace in a
    // report without limits, so the result equals a default one.
    EXPECT_EQ(ChatUsageReport::from(jsonOf(R"({"rate_limits": [], "session": 3, "subscription_type": 7})"), at),
              ChatUsageReport());
}

// A category needs a name and a whole number of tokens, so 1.5 drops "Half". A missing kind reads
// as "used", as for "Messages".
TEST(ChatReports, Context) {
    struct Case {
        const char* reply;
        ChatContextReport expected;
    };
    // maxTokens gives the window when present, 200000 in the first row, and rawMaxTokens steps in
    // only without it. Counts written as strings are not converted: "1200" gives 0.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the count must be read as an
    // integer; 2e5 still reads as 200000.
    const Case cases[] = {
        {R"({"model": "claude-opus-4-1", "totalTokens": 1200, "maxTokens": 200000, "rawMaxTokens": 1000000,
             "categories": [{"name": "System prompt", "tokens": 1000, "kind": "used"},
                            {"name": "Tools", "tokens": 150, "kind": "deferred"},
                            {"name": "Messages", "tokens": 50},
                            {"name": "No count"}, {"name": "Half", "tokens": 1.5}, {"tokens": 3}, 4]})",
         {"claude-opus-4-1", 1200, 200000,
          {{"System prompt", 1000, "used"}, {"Tools", 150, "deferred"}, {"Messages", 50, "used"}}}},
        {R"({"totalTokens": "1200", "rawMaxTokens": 1000000})", {std::nullopt, 0, 1000000, {}}},
        {R"({"maxTokens": "big", "categories": {"name": "x"}})", {}},
        {R"({"totalTokens": 9007199254740993, "maxTokens": 2e5})", {std::nullopt, 9007199254740993, 200000, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatContextReport::from(jsonOf(c.reply)), c.expected) << c.reply;
}

// Connected comes first, then pending, then failed, with other statuses after them. "Alpha" leads
// although "alpha2" and "beta" come earlier in the reply. The entry without a name and the bare
// string are dropped, leaving five of seven.
TEST(ChatReports, MCPServersSortByStatusThenName) {
    const QList<ChatMCPServer> servers = ChatMCPServer::list(jsonOf(R"({"mcpServers": [
        {"name": "beta", "status": "failed", "error": "spawn ENOENT", "tools": [{}, {}]},
        {"name": "alpha2", "status": "starting"},
        {"name": "Alpha", "status": "connected", "tools": {"a": 1}},
        {"name": "gamma"},
        {"status": "connected"}, "server",
        {"name": "delta", "status": "pending", "tools": [1, 2, 3]}]})"));
    QStringList names;
    for (const ChatMCPServer& s : servers)
        names.append(s.name);
    EXPECT_EQ(names, (QStringList{"Alpha", "delta", "beta", "alpha2", "gamma"}));
    // Tools are counted only when they come as an array; the object {"a": 1} gives 0.
    EXPECT_EQ(servers[0], (ChatMCPServer{"Alpha", "connected", std::nullopt, 0}));
    EXPECT_EQ(servers[2], (ChatMCPServer{"beta", "failed", "spawn ENOENT", 2}));
    // This is gamma, which was sent without a status.
    EXPECT_EQ(servers[4].status, QStringLiteral("unknown"));
    EXPECT_TRUE(ChatMCPServer::list(jsonOf(R"({"mcpServers": {"name": "x"}})")).isEmpty());
}

TEST(ChatReports, Status) {
    const ChatStatusReport report = ChatStatusReport::from(jsonOf(R"({"sections": [
        {"title": "Session", "rows": [{"label": "Version", "value": "2.1"}, {"label": "Empty"}, {"value": "no label"}]},
        {"rows": [{"label": "Model", "value": 4}]},
        {"title": "No rows", "rows": "none"}, 7]})"));
    // A row needs a label, while a missing or non-string value becomes empty text. A section is
    // kept without a title, and also when its rows are no array; only an entry that is no object
    // is dropped.
    EXPECT_EQ(report.sections,
              (QList<ChatStatusReport::Section>{{"Session", {{"Version", "2.1"}, {"Empty", ""}}},
                                                {"", {{"Model", ""}}},
                                                {"No rows", {}}}));
    EXPECT_TRUE(ChatStatusReport::from(jsonOf(R"({"sections": "x"})")).sections.isEmpty());
}

// The payload of each control answer in the recorded stream, by request
// subtype, in order.
QMultiMap<QString, QJsonObject> recordedAnswers() {
    // A multimap, because one subtype can be answered several times. For equal keys values() lists
    // the latest insertion first, so the loops in the test below must not depend on recording
    // order.
    QMultiMap<QString, QJsonObject> answers;
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/reports.stream.jsonl"));
    // ASSERT_TRUE cannot be used in a function that returns a value. If the file does not open,
    // the map stays empty and the size checks of the caller fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QJsonObject response = object.value("response").toObject();
        // The empty piece after the last line feed, or a line that is not JSON, gives an empty
        // object and is skipped here too.
        if (object.value("type").toString() != u"control_response" || response.value("subtype").toString() != u"success")
            continue;
        // The suffix is 37 characters, a hyphen and 36 for the UUID, so an id of 46 characters
        // keeps its first nine, as in "get_usage".
        const QString id = response.value("request_id").toString();
        // Ids are the subtype, a hyphen and a UUID.
        answers.insert(id.left(id.size() - 37), response.value("response").toObject());
    }
    return answers;
}

TEST(ChatReports, WhatThePinnedAgentAnswers) {
    const QMultiMap<QString, QJsonObject> answers = recordedAnswers();

    // No rate limits and no plan under an API key; the session's cost is known.
    const ChatUsageReport usage = ChatUsageReport::from(answers.value("get_usage"), at);
    EXPECT_TRUE(usage.limits.isEmpty());
    // Zero is a known cost, distinct from an absent one. This check also proves that the answer
    // was recorded, since an empty object would pass the checks on limits and plan.
    EXPECT_EQ(usage.costUSD, 0.0);
    EXPECT_EQ(usage.plan, std::nullopt);

    const QList<QJsonObject> contexts = answers.values("get_context_usage");
    // Without this check an empty list would skip the loop and pass.
    ASSERT_EQ(contexts.size(), 2);
    for (const QJsonObject& answer : contexts) {
        const ChatContextReport context = ChatContextReport::from(answer);
        EXPECT_TRUE(context.model.has_value());
        EXPECT_GT(context.used, 0);
        // Only relations between the counts are checked, so the test does not depend on the exact
        // numbers recorded.
        EXPECT_GT(context.window, context.used);
        QStringList kinds;
        for (const ChatContextReport::Category& c : context.categories)
            kinds.append(c.kind);
        // Each of these kinds must occur at least once; further kinds do not fail the test.
        for (const char* kind : {"used", "deferred", "buffer", "free"})
            EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
    }

    // value() gives an empty object for a missing key, and that also lists no servers, so the
    // answer's presence has to be checked first.
    EXPECT_TRUE(answers.contains("mcp_status"));
    EXPECT_TRUE(ChatMCPServer::list(answers.value("mcp_status")).isEmpty());
    EXPECT_FALSE(answers.value("get_session_cost").value("text").toString().isEmpty());

    const QList<QJsonObject> statuses = answers.values("get_status");
    ASSERT_EQ(statuses.size(), 2);
    for (const QJsonObject& answer : statuses) {
        const ChatStatusReport status = ChatStatusReport::from(answer);
        ASSERT_EQ(status.sections.size(), 2);
        EXPECT_EQ(status.sections[0].title, QStringLiteral("Session"));
        EXPECT_EQ(status.sections[1].title, QStringLiteral("Environment"));
        // Labels are gathered from both sections, so the check below does not fix which section
        // holds which label.
        QStringList labels;
        for (const ChatStatusReport::Section& section : status.sections)
            for (const ChatStatusReport::Row& row : section.rows)
                labels.append(row.label);
        for (const char* label : {"Version", "Session ID", "cwd", "Model"})
            EXPECT_TRUE(labels.contains(QLatin1String(label))) << label;
    }
}

} // namespace
} // namespace kestro
