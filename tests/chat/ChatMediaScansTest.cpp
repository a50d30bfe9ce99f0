#include "chat/ChatMediaScans.h"
#include "platform/LatestResult.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace kestro;

namespace {

ChatMessage reply(const QString& text, std::optional<ChatToolCall> write = std::nullopt) {
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.blocks.append(ChatBlock::text(QStringLiteral("t1"), text));
    if (write)
        m.blocks.append(ChatBlock::tool(*write));
    return m;
}

ChatToolCall writeOf(const QString& path, ChatToolCall::Status status) {
    ChatToolCall call;
    call.id = QStringLiteral("w1");
    call.name = QStringLiteral("Write");
    call.inputJSON = QStringLiteral("{\"file_path\":\"%1\"}").arg(path);
    call.status = status;
    return call;
}

struct CountingScans {
    CountingScans()
        : scans(
              [this](const ChatMessage& message, const QString&) {
                  offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
                  ++runs;
                  return QList<ChatMedia>{ChatMedia{message.id + "#1", ChatMedia::Kind::svg, std::nullopt,
                                                    QStringLiteral("<svg/>"), std::nullopt}};
              },
              [this] { return now; }, 5000) {}

    // Runs the scan as a row does and waits for its answer.
    QList<ChatMedia> ask(const ChatMessage& message, const QString& folder) {
        std::optional<QList<ChatMedia>> answer;
        LatestResult latest;
        latest.start(scans.job(message, folder, [&](const QList<ChatMedia>& media) { answer = media; }));
        EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }, 30000));
        return answer.value_or(QList<ChatMedia>{});
    }

    std::atomic<int> runs = 0;
    std::atomic<bool> offMain = false;
    qint64 now = 1000;
    ChatMediaScans scans;
};

TEST(ChatMediaScans, KeepsEachAnswerAFewSecondsForTheSameContent) {
    CountingScans c;
    const ChatMessage first = reply(QStringLiteral("see chart.svg"), writeOf("/p/out/chart.svg", ChatToolCall::Status::running));
    EXPECT_FALSE(c.scans.cached(first, "/p"));
    ASSERT_EQ(c.ask(first, "/p").size(), 1);
    EXPECT_TRUE(c.offMain);
    EXPECT_EQ(c.runs, 1);

    c.now += 4999;
    ASSERT_TRUE(c.scans.cached(first, "/p"));
    EXPECT_EQ(c.scans.cached(first, "/p")->first().id, "m1#1");

    // Anything the scan reads makes it a new question: the text, another
    // folder, a writing call that ended.
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg!"), writeOf("/p/out/chart.svg", ChatToolCall::Status::running)), "/p"));
    EXPECT_FALSE(c.scans.cached(first, "/q"));
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg"), writeOf("/p/out/chart.svg", ChatToolCall::Status::done)), "/p"));
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg")), "/p"));

    // Later the same message is scanned again, and stale answers go.
    c.now += 1;
    EXPECT_FALSE(c.scans.cached(first, "/p"));
    ChatMessage other = first;
    other.id = QStringLiteral("m2");
    c.ask(other, "/p");
    EXPECT_EQ(c.runs, 2);
    EXPECT_EQ(c.scans.keptCount(), 1);
}

TEST(ChatMediaScans, TextsDoNotRunTogether) {
    ChatMessage ab = reply(QStringLiteral("ab"));
    ab.blocks.append(ChatBlock::text(QStringLiteral("t2"), QStringLiteral("c")));
    ChatMessage abc = reply(QStringLiteral("a"));
    abc.blocks.append(ChatBlock::text(QStringLiteral("t2"), QStringLiteral("bc")));
    EXPECT_NE(ChatMediaScans::fingerprint(ab), ChatMediaScans::fingerprint(abc));
}

} // namespace
