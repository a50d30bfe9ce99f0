// Finding the media of one long reply: 100 KB of prose naming 200 candidate
// files and addresses, 20 of which exist, scanned as a transcript row does
// on every layout (target: under 20 ms). And 200 KB of link openings whose
// target never closes, or of fences never closed, which each pattern could
// read again from every start: the scan must stay near linear. And the
// scans a reply's row asks for while the reply streams in, on the main
// thread and on the pool, over the whole stream.
#include "LoadAverage.h"
#include "ThreadTimes.h"
#include "chat/ChatMediaExtractor.h"
#include "chat/ChatMediaScans.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_MediaOfLongReply(benchmark::State& state) {
    QTemporaryDir folder;
    QString text;
    const QString prose = QStringLiteral("The run went well and the numbers below are what we saw on the machine. ");
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("out/plot%1.png").arg(i);
        if (i % 10 == 0) {
            QDir(folder.path()).mkpath(QStringLiteral("out"));
            QFile file(folder.filePath(name));
            (void)file.open(QIODevice::WriteOnly);
        }
        switch (i % 4) {
        case 0: text += QStringLiteral("See %1 for the chart. ").arg(name); break;
        case 1: text += QStringLiteral("![plot %1](%2) ").arg(i).arg(name); break;
        case 2: text += QStringLiteral("Code `%1` and [link](https://example.com/p%2.mp4). ").arg(name).arg(i); break;
        default: text += QStringLiteral("\n```python\nplt.savefig('%1')\n```\n").arg(name); break;
        }
        while (text.size() < (i + 1) * 500)
            text += prose;
    }
    kestro::ChatMessage message;
    message.id = QStringLiteral("msg_bench");
    message.blocks << kestro::ChatBlock::text(QStringLiteral("t"), text);
    qsizetype found = 0;
    for (auto _ : state) {
        found = kestro::ChatMediaExtractor::media(message, folder.path()).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = double(found);
    state.counters["kilobytes"] = double(text.toUtf8().size()) / 1000;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MediaOfLongReply)->Unit(benchmark::kMillisecond);

void BM_CandidatesOfUnclosedMarkup(benchmark::State& state) {
    const QString unit = state.range(0) == 0 ? QStringLiteral("[a](") : QStringLiteral("```a\n");
    const QString text = unit.repeated(200000 / unit.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::ChatMediaExtractor::candidates(text).size());
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_CandidatesOfUnclosedMarkup)->ArgName("fences")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A reply of the given size streams in as a quick agent writes it: the row
// is handed the message once a frame (64 pieces of 20 characters) and asks
// the kept answers, as it does on every change; every six frames (its
// 100 ms wait) it asks for a scan, which runs here, timed apart from the
// main thread's share: the fingerprints, handing the scan its input, and
// keeping its answer. The reply is prose in paragraphs with a picture, a
// video link and a file path every 400 sentences (some 30 KB), and a code
// block now and then.
void BM_StreamedReplyMediaScans(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024;
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("out"));
    QString reply;
    const QString prose = QStringLiteral("The run went well and the numbers below are what we saw on the machine. ");
    for (int i = 0; reply.size() < bytes; ++i) {
        if (i % 400 == 0) {
            const int n = i / 400;
            QFile file(folder.filePath(QStringLiteral("out/plot%1.png").arg(n)));
            (void)file.open(QIODevice::WriteOnly);
            reply += QStringLiteral("![plot %1](https://example.com/plot%1.png) and [the run](https://example.com/run%1.mp4) "
                                    "with out/plot%1.png\n\n")
                         .arg(n);
        }
        if (i % 97 == 50)
            reply += QStringLiteral("\n\n```python\nplt.plot(x, y)\nplt.show()\n```\n\n");
        reply += prose;
        if (i % 6 == 5)
            reply += QStringLiteral("\n\n");
    }
    constexpr qsizetype piece = 20;
    constexpr int piecesPerFrame = 64;
    constexpr int framesPerScan = 6;
    double mainMs = 0;
    double poolMs = 0;
    int scanCount = 0;
    QList<kestro::ChatMedia> shown;
    bool sameAsWhole = true;
    for (auto _ : state) {
        kestro::ChatMediaScans mediaScans(
            [](const kestro::ChatMessage& message, const QString& where) {
                return kestro::ChatMediaExtractor::media(message, where);
            });
        kestro::ChatMessage message;
        message.id = QStringLiteral("msg_stream");
        message.isStreaming = true;
        message.blocks << kestro::ChatBlock::text(QStringLiteral("t"), QString());
        mainMs = poolMs = 0;
        scanCount = 0;
        int frame = 0;
        for (qsizetype at = 0; at < reply.size(); at += piece * piecesPerFrame, ++frame) {
            message.blocks[0].append(reply.mid(at, piece * piecesPerFrame));
            const bool last = at + piece * piecesPerFrame >= reply.size();
            double started = threadCpuMs();
            std::optional<QList<kestro::ChatMedia>> kept = mediaScans.cached(message, folder.path());
            benchmark::DoNotOptimize(kept);
            if (!kept && (frame % framesPerScan == framesPerScan - 1 || last)) {
                // The row's check that the same question is not under way.
                benchmark::DoNotOptimize(folder.path() + QChar(0) + kestro::ChatMediaScans::fingerprint(message));
                kestro::Background::Job job =
                    mediaScans.job(message, folder.path(), [&shown](const QList<kestro::ChatMedia>& media) { shown = media; });
                mainMs += threadCpuMs() - started;
                started = threadCpuMs();
                job.work();
                poolMs += threadCpuMs() - started;
                started = threadCpuMs();
                job.apply();
                ++scanCount;
            }
            mainMs += threadCpuMs() - started;
        }
        sameAsWhole = shown == kestro::ChatMediaExtractor::media(message, folder.path()) && sameAsWhole;
    }
    state.counters["main_cpu_ms"] = mainMs;
    state.counters["pool_cpu_ms"] = poolMs;
    state.counters["scans"] = scanCount;
    state.counters["items"] = double(shown.size());
    // What the last scan showed is what a scan of the whole reply shows.
    state.counters["same_as_whole"] = sameAsWhole ? 1 : 0;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_StreamedReplyMediaScans)->ArgName("KB")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
