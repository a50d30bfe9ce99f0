// The reading side of a chat: lines cut from the agent's output, decoded
// batches, and the end of its standard error.
#include "chat/engine/ChatErrorLog.h"
#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatOutputReader.h"

#include "support/TestSupport.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kestro {
namespace {

TEST(ChatLineReader, CutsLinesAcrossReads) {
    ChatLineReader reader;
    EXPECT_EQ(reader.feed("{\"a\":1}\n{\"b\""), QList<QByteArray>{"{\"a\":1}"});
    EXPECT_EQ(reader.feed(":2}\n\n\r\nrest"), (QList<QByteArray>{"{\"b\":2}", "\r"}));
    EXPECT_EQ(reader.finish(), QList<QByteArray>{"rest"});
    EXPECT_TRUE(reader.finish().isEmpty());
}

TEST(ChatOutputReader, SkipsLinesThatAreNoObjects) {
    const auto batch = ChatOutputReader::decode(
        {"[1,2]", "42", "not json", "\r", R"({"type":"result","subtype":"success"})", R"({"type":"control_cancel_request","request_id":"r7"})"});
    ASSERT_EQ(batch.size(), 2);
    EXPECT_TRUE(batch.first().is<ChatEvent::Result>());
    EXPECT_EQ(batch.last(), ChatEvent(ChatEvent::RequestCancelled{QStringLiteral("r7")}));
}

TEST(ChatOutputReader, OddLinesCostOnlyThemselves) {
    // Lines a misbehaving agent may write, each read one byte at a time:
    // what cannot be read is dropped, and the lines after it still count.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QByteArray nul("\0", 1);
    const QByteArray stream =
        // Nesting far past what a repaired line may have.
        R"({"type":"assistant","message":{"id":"d","content":[{"type":"tool_use","id":"t","name":"X","input":{"v":)" +
        deep + "}}]}}\n" +
        // A NUL byte outside a string, and before the object.
        R"({"type":"result")" + nul + "}\n" + nul + R"({"type":"result"})" + "\n" +
        // NUL bytes in a string, escaped and raw, stay text.
        R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"a\u0000b)" + nul + R"(c"}]}})" + "\n" +
        // Numbers written as strings count as absent.
        R"({"type":"stream_event","event":{"type":"content_block_start","index":"0","content_block":{"type":"text"}}})" "\n"
        R"({"type":"result","usage":{"input_tokens":"5","output_tokens":2},"total_cost_usd":"0.5","queued_turn_count":"3"})" "\n"
        // Types nobody knows give nothing; a block of such a type keeps its
        // place, empty.
        R"({"type":"telemetry","message":{"id":"x"}})" "\n"
        R"({"type":"assistant","message":{"id":"u","content":[{"type":"hologram"},{"type":"text","text":"kept"}]}})" "\n";
    ChatLineReader reader;
    QList<ChatEvent> events;
    for (qsizetype at = 0; at < stream.size(); ++at)
        events.append(ChatOutputReader::decode(reader.feed(stream.mid(at, 1))));
    events.append(ChatOutputReader::decode(reader.finish()));

    ASSERT_EQ(events.size(), 3);
    const auto* withNul = events[0].as<ChatEvent::Assistant>();
    ASSERT_TRUE(withNul);
    EXPECT_EQ(withNul->blocks, QList<ChatBlock>{ChatBlock::text("m-0", QString::fromUtf16(u"a\0b\0c", 5))});
    const auto* result = events[1].as<ChatEvent::Result>();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ChatEvent::Result{std::nullopt, std::nullopt, 2, {}, 0}));
    const auto* unknown = events[2].as<ChatEvent::Assistant>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->blocks, (QList<ChatBlock>{ChatBlock::text("u-0", ""), ChatBlock::text("u-1", "kept")}));
}

TEST(ChatErrorLog, KeepsTheLastBytesAndATail) {
    ChatErrorLog log;
    {
        std::lock_guard guard(log.lock);
        log.append(QByteArray(6000, 'x'));
        log.append(QByteArray(3000, 'y'));
        // "é" is two bytes; the 600-byte tail cuts the first in half.
        log.append(QString(300, QChar(0xE9)).toUtf8().mid(1) + QByteArray(1, 'z'));
    }
    const QString tail = log.tail();
    EXPECT_EQ(tail.front(), QChar(0xFFFD));
    EXPECT_TRUE(tail.endsWith(QStringLiteral("\u00E9z")));
    {
        std::lock_guard guard(log.lock);
        log.append(QByteArray(10000, 'q'));
        EXPECT_EQ(log.size(), 4096);
    }
    EXPECT_EQ(log.tail(), QString(600, QLatin1Char('q')));
    {
        std::lock_guard guard(log.lock);
        log.clear();
        log.append("after");
    }
    EXPECT_EQ(log.tail(), QStringLiteral("after"));
}

TEST(ChatOutputReader, DeliversBatchesInOrderWithTheirGeneration) {
    struct Delivery {
        qint64 generation;
        qsizetype events;
        bool ended;
    };
    QObject receiver;
    QList<Delivery> deliveries;
    ChatOutputReader reader(&receiver, [&](qint64 generation, QList<ChatEvent> batch, bool ended) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        deliveries.append({generation, batch.size(), ended});
    });
    const QByteArray result = R"({"type":"result","subtype":"success"})";
    auto lines = std::make_shared<ChatLineReader>();
    reader.read(lines, 7, result.left(10));
    reader.read(lines, 7, result.mid(10) + '\n' + result + '\n' + result.left(5));
    reader.read(lines, 7, "no line feed yet");
    reader.end(lines, 7);
    auto quiet = std::make_shared<ChatLineReader>();
    reader.end(quiet, 8);
    ASSERT_TRUE(test::waitFor([&] { return deliveries.size() == 3; }));
    EXPECT_EQ(deliveries[0].generation, 7);
    EXPECT_EQ(deliveries[0].events, 2);
    EXPECT_FALSE(deliveries[0].ended);
    // The unfinished rest is no JSON: the last batch is empty but still ends the output.
    EXPECT_EQ(deliveries[1].events, 0);
    EXPECT_TRUE(deliveries[1].ended);
    EXPECT_EQ(deliveries[2].generation, 8);
    EXPECT_TRUE(deliveries[2].ended);
}

} // namespace
} // namespace kestro
