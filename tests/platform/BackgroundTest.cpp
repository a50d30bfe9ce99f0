/*
 * Tests how work done on another thread hands its result back, and when that result must be
 * dropped. A Gate holds the work until the test releases a permit, so the test can replace, cancel
 * or destroy things while a run is still pending. Results arrive through the event loop of the
 * main thread, which is why the tests wait with test::waitFor.
 */
#include "platform/Background.h"
#include "platform/LatestResult.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kestro;

namespace {

// Work that waits until the test lets it go, and says that it ran.
struct Gate {
    // Starts with no permits, so work blocks until a release, and one permit lets exactly one
    // piece of work through.
    QSemaphore open;
    std::atomic<int> ran{0};

    // The returned function keeps a pointer to this Gate, so the Gate must outlive the work, even
    // work whose result is dropped.
    auto work(QString result) {
        return [this, result] {
            open.acquire();
            ++ran;
            return result;
        };
    }
};

} // namespace

TEST(Background, AppliesTheResultOnTheReceiversThreadWhileItLives) {
    Gate gate;
    auto receiver = std::make_unique<QObject>();
    QString applied;
    QThread* appliedOn = nullptr;
    QThread* workedOn = nullptr;
    Background::run(
        receiver.get(),
        [&] {
            workedOn = QThread::currentThread();
            return gate.work(QStringLiteral("kept"))();
        },
        [&](QString result) {
            appliedOn = QThread::currentThread();
            applied = std::move(result);
        });
    gate.open.release();
    // The apply step runs on this thread, so the plain QString can be polled here without a lock.
    ASSERT_TRUE(test::waitFor([&] { return !applied.isEmpty(); }));
    EXPECT_EQ(applied, "kept");
    EXPECT_EQ(appliedOn, QCoreApplication::instance()->thread());
    EXPECT_NE(workedOn, QCoreApplication::instance()->thread());

    // A receiver gone before the work ends gets nothing.
    bool late = false;
    Background::run(receiver.get(), gate.work(QStringLiteral("dropped")), [&](QString) { late = true; });
    // The work is still blocked on the gate, or not yet started, so the receiver is certain to be
    // gone before a result exists.
    receiver.reset();
    gate.open.release();
    // The count carries on from the first run, so 2 means that the dropped work did run.
    ASSERT_TRUE(test::waitFor([&] { return gate.ran == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

TEST(LatestResult, OnlyTheNewestStartIsAppliedAndRunsNeverPileUp) {
    Gate gate;
    LatestResult latest;
    QStringList applied;
    const auto apply = [&](QString result) { applied << result; };
    latest.start(gate.work(QStringLiteral("first")), apply);
    latest.start(gate.work(QStringLiteral("second")), apply); // replaced before it runs
    latest.start(gate.work(QStringLiteral("third")), apply);
    EXPECT_TRUE(latest.isBusy());
    // Two permits are enough for three starts, because the second work is replaced while the first
    // is still blocked and never asks for one.
    gate.open.release(2);
    ASSERT_TRUE(test::waitFor([&] { return !latest.isBusy(); }));
    EXPECT_EQ(applied, QStringList({"third"}));
    EXPECT_EQ(gate.ran, 2); // the first, whose result was dropped, then the third

    // Applying may start the next run at once.
    latest.start(gate.work(QStringLiteral("again")), [&](QString result) {
        applied << result;
        latest.start(gate.work(QStringLiteral("after")), apply);
    });
    gate.open.release(2);
    ASSERT_TRUE(test::waitFor([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied, QStringList({"third", "again", "after"}));
}

TEST(LatestResult, CancelledOrGoneItAppliesNothing) {
    Gate gate;
    bool applied = false;
    {
        LatestResult latest;
        latest.start(gate.work(QStringLiteral("cancelled")), [&](QString) { applied = true; });
        latest.cancel();
        gate.open.release();
        ASSERT_TRUE(test::waitFor([&] { return !latest.isBusy(); }));
        // Goes out of scope with this work still waiting at the gate; the gate is opened after the
        // block.
        latest.start(gate.work(QStringLiteral("orphaned")), [&](QString) { applied = true; });
    }
    gate.open.release();
    ASSERT_TRUE(test::waitFor([&] { return gate.ran == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);
}
