// Finding the media of one long reply: 100 KB of prose naming 200 candidate
// files and addresses, 20 of which exist, scanned as a transcript row does
// on every layout (target: under 20 ms). And 200 KB of link openings whose
// target never closes, or of fences never closed, which each pattern could
// read again from every start: the scan must stay near linear.
#include "LoadAverage.h"
#include "chat/ChatMediaExtractor.h"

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

} // namespace

BENCHMARK_MAIN();
