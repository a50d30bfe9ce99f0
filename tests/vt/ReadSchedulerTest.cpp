#include "vt/PseudoTerminal.h"
#include "vt/ReadScheduler.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kestro;

namespace {

// A source with a number of pieces waiting; each read costs a millisecond
// of the test's clock and is written down in the shared log.
struct FakeSource : ReadScheduler::Source {
    char name;
    int waiting;
    qint64* clock;
    QByteArray* log;
    FakeSource(char name, int waiting, qint64* clock, QByteArray* log)
        : name(name), waiting(waiting), clock(clock), log(log) {}
    bool readPiece(std::size_t) override {
        *clock += 1'000'000;
        log->append(name);
        return --waiting > 0;
    }
};

} // namespace

TEST(ReadScheduler, TurnsShareTheBudgetRoundRobinAndGoOnWhereTheLastOneStopped) {
    qint64 clock = 0;
    QByteArray log;
    // A budget of 3.5 ms: four pieces of a millisecond each per turn.
    ReadScheduler scheduler(3'500'000, 16 * 1024, [&clock] { return clock; });
    FakeSource a('a', 100, &clock, &log), b('b', 100, &clock, &log), c('c', 2, &clock, &log);
    FakeSource late('L', 1, &clock, &log);
    scheduler.add(&a);
    scheduler.add(&b);
    scheduler.add(&c);
    scheduler.add(&a); // already waiting: keeps its place

    auto turn = [&] {
        log.clear();
        scheduler.runTurn();
        return log;
    };
    EXPECT_EQ(turn(), "abca");
    // c has no more after its second piece and leaves the round; one that
    // comes in meanwhile is read within the next round.
    EXPECT_EQ(turn(), "bcab");
    scheduler.add(&late);
    EXPECT_EQ(turn(), "abLa");
    EXPECT_FALSE(scheduler.isWaiting(&c));
    EXPECT_FALSE(scheduler.isWaiting(&late));

    // A source removed is not read again, also when removed while read.
    scheduler.remove(&b);
    EXPECT_EQ(turn(), "aaaa");
    struct Removing : FakeSource {
        using FakeSource::FakeSource;
        ReadScheduler* scheduler = nullptr;
        bool readPiece(std::size_t max) override {
            scheduler->remove(this);
            return FakeSource::readPiece(max);
        }
    } removing('x', 100, &clock, &log);
    removing.scheduler = &scheduler;
    scheduler.add(&removing);
    EXPECT_EQ(turn(), "axaa");
    EXPECT_FALSE(scheduler.isWaiting(&removing));
    scheduler.remove(&a);
    EXPECT_EQ(turn(), "");

    // The counts the flood benchmark reports: every turn but the empty last
    // one ended on the budget with a source still waiting.
    EXPECT_EQ(scheduler.counts().turns, 6u);
    EXPECT_EQ(scheduler.counts().turnsOverBudget, 5u);
    EXPECT_EQ(scheduler.counts().pieces, 20u);
}

TEST(ReadScheduler, ATurnAlwaysReadsAtLeastOnePiece) {
    qint64 clock = 0;
    QByteArray log;
    ReadScheduler scheduler(0, 16 * 1024, [&clock] { return clock; });
    FakeSource a('a', 3, &clock, &log), b('b', 3, &clock, &log);
    scheduler.add(&a);
    scheduler.add(&b);
    // Left to the event loop, the turns go on until nothing waits.
    ASSERT_TRUE(test::waitFor([&] { return !scheduler.isWaiting(&a) && !scheduler.isWaiting(&b); }, 20000));
    EXPECT_EQ(log, "ababab");
}

namespace {

struct Flood {
    PseudoTerminal pty;
    QByteArray output;
    qint64 received = 0;
    int exitCode = -999;
    explicit Flood(const QString& command, bool keep) {
        pty.onData = [this, keep](const char* b, std::size_t n) {
            received += qint64(n);
            if (keep)
                output.append(b, qsizetype(n));
        };
        QObject::connect(&pty, &PseudoTerminal::finished, [this](int code) { exitCode = code; });
        PseudoTerminal::Options o;
        o.program = QStringLiteral("/bin/sh");
        o.arguments = {QStringLiteral("-c"), command};
        EXPECT_TRUE(pty.start(o).ok());
    }
};

} // namespace

TEST(ReadScheduler, ManyFloodingTerminalsLoseNothing) {
    constexpr int kLines = 400'000; // "y\r\n" each on the terminal
    std::vector<std::unique_ptr<Flood>> floods;
    for (int i = 0; i < 12; ++i)
        floods.push_back(std::make_unique<Flood>(QStringLiteral("yes | head -c %1").arg(2 * kLines), true));
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (const auto& flood : floods)
                if (flood->exitCode == -999)
                    return false;
            return true;
        },
        60000));
    const QByteArray expected = QByteArray("y\r\n").repeated(kLines);
    for (const auto& flood : floods) {
        EXPECT_EQ(flood->exitCode, 0);
        EXPECT_TRUE(flood->output == expected) << flood->output.size() << " bytes of " << expected.size();
    }
}

TEST(ReadScheduler, NoTerminalStarvesWhileOthersFloodWithoutEnd) {
    std::vector<std::unique_ptr<Flood>> floods;
    for (int i = 0; i < 8; ++i)
        floods.push_back(std::make_unique<Flood>(QStringLiteral("exec yes"), false));
    Flood echo(QStringLiteral("exec cat"), true);
    // Every flood is read, then read again after the echo: a flood left
    // behind gets nothing more. How much more each gets is the system's
    // doing: with every core busy, each `yes` competes with the others and
    // the load for the processor, and some write nothing for seconds.
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (const auto& flood : floods)
                if (flood->received == 0)
                    return false;
            return true;
        },
        60000));
    // Typed into an idle terminal while the others never stop: the echo
    // comes back, and every flood keeps being read meanwhile.
    std::vector<qint64> before;
    for (const auto& flood : floods)
        before.push_back(flood->received);
    echo.pty.write(QByteArray("ping\n"));
    ASSERT_TRUE(test::waitFor([&] { return echo.output.contains("ping"); }, 30000));
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (std::size_t i = 0; i < floods.size(); ++i)
                if (floods[i]->received == before[i])
                    return false;
            return true;
        },
        60000));
    for (const auto& flood : floods)
        flood->pty.terminate(0);
    echo.pty.terminate(0);
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (const auto& flood : floods)
                if (flood->exitCode == -999)
                    return false;
            return echo.exitCode != -999;
        },
        30000));
}
