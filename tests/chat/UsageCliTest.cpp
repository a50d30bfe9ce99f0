// The plan-usage meter fed by the pinned agent CLI's rate-limit events, run
// offline against the mock Messages API with a subscription's token.
#include "ChatCliFixture.h"

#include "attention/ClaudeUsage.h"

namespace kestro {
namespace {

// The usage meter with no files: it shows what the chats push.
ClaudeUsage::Services pushedOnly() {
    ClaudeUsage::Services s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    s.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
    s.read = [](const QDateTime& now, const QList<UsageReader::Reading>& extra) {
        const UsageReader::Merged merged = UsageReader::merge(extra, now);
        UsageReader::Snapshot snapshot;
        snapshot.session = merged.session;
        snapshot.week = merged.week;
        snapshot.updatedAt = merged.at;
        return snapshot;
    };
    s.demoActive = [] { return false; };
    return s;
}

// The unified rate-limit headers of a subscription whose five-hour window is
// past its warning threshold.
QJsonObject limitHeaders(const QString& used, qint64 reset) {
    return {{"anthropic-ratelimit-unified-status", "allowed_warning"},
            {"anthropic-ratelimit-unified-representative-claim", "five_hour"},
            {"anthropic-ratelimit-unified-reset", QString::number(reset)},
            {"anthropic-ratelimit-unified-5h-status", "allowed_warning"},
            {"anthropic-ratelimit-unified-5h-utilization", used},
            {"anthropic-ratelimit-unified-5h-reset", QString::number(reset)},
            {"anthropic-ratelimit-unified-5h-surpassed-threshold", "0.8"},
            {"anthropic-ratelimit-unified-7d-status", "allowed"},
            {"anthropic-ratelimit-unified-7d-utilization", "0.17"},
            {"anthropic-ratelimit-unified-7d-reset", QString::number(reset + 400000)}};
}

TEST_F(ChatCliFixture, RateLimitEventsOfASubscriptionSetSessionAndWeek) {
    const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3600;
    ClaudeUsage usage(pushedOnly());
    QList<QJsonObject> events;
    rateLimits = [&](const QJsonObject& info, const QDateTime& at) {
        events.append(info);
        usage.ingest(info, at);
    };
    subscription = true;
    serve({reply({text("Hi there.")})}, limitHeaders("0.82", reset));
    auto chat = makeChat();
    chat->send(QStringLiteral("Say hi."));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 90000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle()) << texts(*chat).toStdString();
    ASSERT_TRUE(test::waitFor([&] { return usage.session().has_value(); }, 30000))
        << QJsonDocument(events.value(0)).toJson().toStdString();
    EXPECT_DOUBLE_EQ(usage.session()->used, 0.82);
    EXPECT_EQ(usage.session()->resetsAt, QDateTime::fromSecsSinceEpoch(reset, Qt::UTC));
    // The event carries every window as a fraction, used unchanged.
    EXPECT_EQ(usage.week(), (ClaudeUsage::Limit{"Week", 0.17, QDateTime::fromSecsSinceEpoch(reset + 400000, Qt::UTC),
                                                usage.session()->asOf}));
    chat->stop();
}

} // namespace
} // namespace kestro
