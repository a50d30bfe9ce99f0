#include "attention/ClaudeUsage.h"
#include "attention/Demo.h"

#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <memory>

namespace kestro {
namespace {

using UsageReader::Reading;
using UsageReader::Snapshot;
using Limit = ClaudeUsage::Limit;

QDateTime secs(qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }

Snapshot withSession(double used) {
    Snapshot s;
    s.session = Limit{"Session", used, std::nullopt, secs(100)};
    s.updatedAt = secs(100);
    return s;
}

// A reader whose reads can be held until the test lets each one end.
struct HeldReader {
    QMutex mutex;
    QWaitCondition released;
    QList<QList<Reading>> calls;
    QList<bool> open;
    QList<Snapshot> results;

    // Read number `index` may end now.
    void release(int index) {
        QMutexLocker lock(&mutex);
        while (open.size() <= index)
            open.append(false);
        open[index] = true;
        released.wakeAll();
    }
    int callCount() {
        QMutexLocker lock(&mutex);
        return int(calls.size());
    }
    Snapshot read(const QList<Reading>& extra) {
        QMutexLocker lock(&mutex);
        const int index = int(calls.size());
        calls.append(extra);
        while (open.size() <= index || !open[index])
            released.wait(&mutex);
        return results.value(index);
    }
};

struct Harness {
    std::shared_ptr<HeldReader> reader = std::make_shared<HeldReader>();
    QDateTime now = secs(1000);
    int timers = 0;
    std::function<void()> tick;
    bool demo = false;

    ClaudeUsage::Services services() {
        ClaudeUsage::Services s;
        s.now = [this] { return now; };
        s.repeat = [this](QObject*, std::chrono::milliseconds interval, std::function<void()> t) {
            EXPECT_EQ(interval, std::chrono::milliseconds(15000));
            ++timers;
            tick = std::move(t);
        };
        s.read = [reader = reader](const QDateTime&, const QList<Reading>& extra) { return reader->read(extra); };
        s.demoActive = [this] { return demo; };
        return s;
    }
};

TEST(ClaudeUsage, StartsOneTimerAndOneRefresh) {
    Harness h;
    h.reader->results = {withSession(0.1), withSession(0.2)};
    h.reader->release(0);
    h.reader->release(1);
    ClaudeUsage usage(h.services());
    usage.start();
    usage.start();
    EXPECT_EQ(h.timers, 1);
    ASSERT_TRUE(test::waitFor([&] { return usage.session().has_value(); }));
    EXPECT_EQ(h.reader->callCount(), 1);
    EXPECT_EQ(usage.session()->used, 0.1);
    h.tick();
    ASSERT_TRUE(test::waitFor([&] { return usage.session() && usage.session()->used == 0.2; }));
}

TEST(ClaudeUsage, OnlyTheLatestRefreshIsApplied) {
    Harness h;
    h.reader->results = {withSession(0.1), withSession(0.2), withSession(0.3)};
    ClaudeUsage usage(h.services());
    QList<double> shown;
    QObject::connect(&usage, &ClaudeUsage::sessionChanged, [&] { shown.append(usage.session()->used); });
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return h.reader->callCount() == 1; }));
    // Refreshes while a read runs wait for it, the newest in place of the
    // others; the running read's result is dropped.
    usage.refresh();
    usage.refresh();
    h.reader->release(0);
    h.reader->release(1);
    ASSERT_TRUE(test::waitFor([&] { return !shown.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<double>{0.2});
    EXPECT_EQ(h.reader->callCount(), 2);
}

TEST(ClaudeUsage, UnchangedFiguresNotifyNobody) {
    Harness h;
    Snapshot full = withSession(0.4);
    full.accountName = "Ada";
    full.email = "ada@example.com";
    full.plan = "Claude Max";
    full.planTier = "20x";
    full.week = Limit{"Week", 0.5, secs(9000), secs(100)};
    full.modelWeeks = {Limit{"Opus", 0.6, std::nullopt, secs(100)}};
    // The second read finds the same figures, only later.
    Snapshot later = full;
    later.updatedAt = secs(200);
    h.reader->results = {full, later};
    h.reader->release(0);
    h.reader->release(1);
    ClaudeUsage usage(h.services());
    const char* signalNames[] = {SIGNAL(accountNameChanged()), SIGNAL(emailChanged()),    SIGNAL(planChanged()),
                                 SIGNAL(planTierChanged()),    SIGNAL(sessionChanged()),  SIGNAL(weekChanged()),
                                 SIGNAL(modelWeeksChanged()),  SIGNAL(updatedAtChanged())};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* name : signalNames)
        spies.push_back(std::make_unique<QSignalSpy>(&usage, name));
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return usage.updatedAt().has_value(); }, 30000));
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 1) << spy->signal().toStdString();
    EXPECT_EQ(usage.limits(), (QList<Limit>{*full.session, *full.week, full.modelWeeks.first()}));

    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return usage.updatedAt() == secs(200); }, 30000));
    // Only the time of the figures notifies (its spy is the last).
    for (size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), i + 1 == spies.size() ? 2 : 1) << spies[i]->signal().toStdString();
}

TEST(ClaudeUsage, PushesThatParseToNothingChangeNothing) {
    Harness h;
    ClaudeUsage usage(h.services());
    usage.ingest(QJsonDocument::fromJson(R"({"status": "allowed"})").object(), secs(10));
    usage.ingest(QJsonDocument::fromJson(R"({"unifiedWindows": {"five_hour": {"resetsAt": 5}}})").object(), secs(10));
    usage.ingestUsage(QJsonDocument::fromJson(R"({"rate_limits": [1]})").object(), secs(10));
    usage.ingestUsage(QJsonDocument::fromJson(R"({"five_hour": {"utilization": 5}})").object(), secs(10));
    EXPECT_EQ(h.reader->callCount(), 0);

    h.reader->release(0);
    h.reader->release(1);
    usage.ingestUsage(QJsonDocument::fromJson(R"({"rate_limits": {"five_hour": {"utilization": 50}}})").object(),
                      secs(10));
    ASSERT_TRUE(test::waitFor([&] { return h.reader->callCount() == 1; }));
    EXPECT_EQ(h.reader->calls.first(), (QList<Reading>{Reading{Limit{"Session", 0.5, std::nullopt, secs(10)},
                                                               std::nullopt, std::nullopt, secs(10), false}}));
    // The pushed reading is kept for every later refresh.
    usage.refresh();
    ASSERT_TRUE(test::waitFor([&] { return h.reader->callCount() == 2; }));
    EXPECT_EQ(h.reader->calls.at(1), h.reader->calls.first());
}

TEST(ClaudeUsage, TheModelWindowOfAChatUpdatesTheOnlyModelRow) {
    const QJsonObject info = QJsonDocument::fromJson(R"({"unifiedWindows": {
        "seven_day_overage_included": {"utilization": 0.9}}})")
                                 .object();
    for (const int rows : {0, 1, 2}) {
        Harness h;
        // The files' figures, merged with whatever the model pushes.
        const QList<Limit> fileRows = QList<Limit>{Limit{"Opus", 0.1, std::nullopt, secs(5)},
                                                   Limit{"Sonnet", 0.2, std::nullopt, secs(5)}}
                                          .mid(0, rows);
        ClaudeUsage::Services s = h.services();
        s.read = [fileRows](const QDateTime& now, const QList<Reading>& extra) {
            QList<Reading> all{Reading{Limit{"Session", 0.3, std::nullopt, secs(5)}, std::nullopt, fileRows, secs(5),
                                       false}};
            all.append(extra);
            const auto merged = UsageReader::merge(all, now);
            Snapshot snapshot;
            snapshot.session = merged.session;
            snapshot.modelWeeks = merged.models.value_or(QList<Limit>());
            snapshot.updatedAt = merged.at;
            return snapshot;
        };
        ClaudeUsage usage(s);
        usage.refresh();
        ASSERT_TRUE(test::waitFor([&] { return usage.session().has_value(); }));
        ASSERT_EQ(usage.modelWeeks(), fileRows);
        usage.ingest(info, secs(50));
        if (rows == 1) {
            ASSERT_TRUE(test::waitFor([&] { return usage.modelWeeks().first().used == 0.9; }));
            EXPECT_EQ(usage.modelWeeks(), (QList<Limit>{Limit{"Opus", 0.9, std::nullopt, secs(50)}}));
            EXPECT_EQ(usage.updatedAt(), secs(50));
        } else {
            // Nothing usable in the info: no reading, no refresh.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(usage.modelWeeks(), fileRows);
        }
    }
}

TEST(ClaudeUsage, DemoRefreshesShowTheSampleAndReadNothing) {
    Harness h;
    h.demo = true;
    ClaudeUsage usage(h.services());
    usage.start();
    EXPECT_EQ(usage.session(), (Limit{"Session", 0.18, secs(1000 + 8040), secs(1000)}));
    EXPECT_EQ(usage.week(), (Limit{"Week", 0.34, secs(1000 + 277'200), secs(1000)}));
    EXPECT_EQ(usage.plan(), QString("Claude Max"));
    EXPECT_TRUE(usage.accountName().has_value());
    EXPECT_FALSE(usage.email());
    EXPECT_FALSE(usage.planTier());
    EXPECT_TRUE(usage.modelWeeks().isEmpty());
    EXPECT_EQ(usage.updatedAt(), secs(1000));

    // Timer ticks and pushes re-apply the sample for the current time.
    h.now = secs(2000);
    h.tick();
    EXPECT_EQ(usage.session()->resetsAt, secs(2000 + 8040));
    h.now = secs(3000);
    usage.ingest(QJsonDocument::fromJson(R"({"unifiedWindows": {"five_hour": {"utilization": 0.99}}})").object(),
                 secs(3000));
    EXPECT_EQ(usage.session(), (Limit{"Session", 0.18, secs(3000 + 8040), secs(3000)}));
    EXPECT_EQ(h.reader->callCount(), 0);
    EXPECT_EQ(Demo::usage(secs(3000)), (Snapshot{usage.accountName(), std::nullopt, usage.plan(), std::nullopt,
                                                 usage.session(), usage.week(), {}, secs(3000)}));
}

} // namespace
} // namespace kestro
