// The reading side of a chat: cutting the agent's output into lines and
// decoding them, as the chat's reading thread does, for an ordinary stream of
// small lines and for one huge tool result.
#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatOutputReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QByteArray deltaLine(int i) {
    const QJsonObject delta{{"type", "text_delta"}, {"text", QStringLiteral("word %1 ").arg(i)}};
    const QJsonObject event{{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}};
    return QJsonDocument(QJsonObject{{"type", "stream_event"}, {"event", event}}).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray toolResultLine(qsizetype bytes) {
    const QJsonObject result{{"type", "tool_result"},
                             {"tool_use_id", "toolu_1"},
                             {"content", QString(bytes, QLatin1Char('x'))}};
    const QJsonObject message{{"role", "user"}, {"content", QJsonArray{result}}};
    return QJsonDocument(QJsonObject{{"type", "user"}, {"message", message}}).toJson(QJsonDocument::Compact) + '\n';
}

// Feeds `stream` in reads of 64 KiB, as a pipe delivers it.
void readAll(const QByteArray& stream, benchmark::State& state) {
    for (auto _ : state) {
        kestro::ChatLineReader reader;
        qsizetype events = 0;
        for (qsizetype at = 0; at < stream.size(); at += 65536) {
            QList<QByteArray> lines;
            {
                std::lock_guard guard(reader.lock);
                lines = reader.feed(stream.mid(at, 65536));
            }
            events += kestro::ChatOutputReader::decode(lines).size();
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_StreamOfDeltas(benchmark::State& state) {
    QByteArray stream;
    for (int i = 0; i < 10000; ++i)
        stream += deltaLine(i);
    readAll(stream, state);
}
BENCHMARK(BM_StreamOfDeltas)->Unit(benchmark::kMillisecond);

void BM_HugeToolResult(benchmark::State& state) {
    readAll(toolResultLine(state.range(0)), state);
}
BENCHMARK(BM_HugeToolResult)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
