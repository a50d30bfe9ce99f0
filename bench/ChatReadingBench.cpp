// The reading side of a chat: cutting the agent's output into lines and
// decoding them, as the chat's reading thread does, for an ordinary stream of
// small lines and for one huge tool result.
#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatOutputReader.h"

#include <QFile>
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

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// What a huge line costs the reading thread at its peak and what stays
// resident once its events are gone, with the reader kept as a chat keeps it.
void BM_HugeLineMemory(benchmark::State& state) {
    for (auto _ : state) {
        kestro::ChatLineReader reader;
        QByteArray stream = toolResultLine(state.range(0)) + deltaLine(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak counts from here
        clear.close();
        const double before = statusMB("VmRSS:");
        {
            for (qsizetype at = 0; at < stream.size(); at += 65536) {
                QList<QByteArray> lines;
                {
                    std::lock_guard guard(reader.lock);
                    lines = reader.feed(stream.mid(at, 65536));
                }
                benchmark::DoNotOptimize(kestro::ChatOutputReader::decode(lines).size());
            }
        }
        state.counters["peak_MB"] = statusMB("VmHWM:") - before;
        stream.clear();
        stream.squeeze();
        // Less the line itself, which the bench held.
        state.counters["kept_MB"] = statusMB("VmRSS:") - before + double(state.range(0)) / (1 << 20);
    }
}
BENCHMARK(BM_HugeLineMemory)->Arg(200 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
