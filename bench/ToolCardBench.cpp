// Tool cards: the line diff of one edit at the table's cap (500 × 500
// lines, half of them changed), and a MultiEdit card of 20 such edits,
// open, given a new version of its call and repainted for each step of a
// streaming transcript: its rows and counts must be worked out once per
// change of the call's edits, not per update or paint (the counters show
// how many times they were).
#include "BenchMain.h"
#include "LoadAverage.h"
#include "chat/LineDiff.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/DiffView.h"
#include "chat/views/ToolDetails.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

// 500 lines, every other one changed by `variant`.
QString side(int variant) {
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines << (i % 2 ? QStringLiteral("    value_%1 = compute(%2);").arg(i).arg(variant)
                        : QStringLiteral("    keep_%1();").arg(i));
    return lines.join('\n');
}

void BM_LineDiffAtCap(benchmark::State& state) {
    const QString old = side(1);
    const QString new_ = side(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(LineDiff::lines(old, new_));
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_LineDiffAtCap)->Unit(benchmark::kMillisecond);

void BM_MultiEditCardWhileStreaming(benchmark::State& state) {
    ChatToolCall call;
    call.id = QStringLiteral("toolu_multi");
    call.name = QStringLiteral("MultiEdit");
    call.summary = QStringLiteral("src/big.cpp");
    call.filePath = QStringLiteral("/tmp/project/src/big.cpp");
    for (int i = 0; i < 20; ++i)
        call.edits.append(ChatEdit{side(i), side(i + 100)});

    QWidget window;
    ChatContext::install(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* card = new ChatToolCard(call, &window);
    layout->addWidget(card);
    window.resize(780, 900);
    window.show();
    card->setExpanded(true);
    QCoreApplication::processEvents();

    const qint64 diffsBefore = DiffView::computations();
    const qint64 countsBefore = ChatToolCard::statsComputations();
    qint64 updates = 0;
    QElapsedTimer clock;
    double worst = 0;
    for (auto _ : state) {
        // A transcript step: the call's result grows, its edits stay.
        call.resultText = QStringLiteral("Applied edits (%1)").arg(++updates);
        call.status = updates % 2 ? ChatToolCall::Status::running : ChatToolCall::Status::done;
        clock.start();
        card->setCall(call);
        card->repaint();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["updates"] = double(updates);
    state.counters["diff_computations"] = double(DiffView::computations() - diffsBefore);
    state.counters["count_computations"] = double(ChatToolCard::statsComputations() - countsBefore);
    state.counters["worst_ms"] = worst;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MultiEditCardWhileStreaming)->Unit(benchmark::kMillisecond);

// Building the card the first time: 20 diffs at the cap for the counts and
// 20 more for the open diff view.
void BM_MultiEditCardFirstShow(benchmark::State& state) {
    ChatToolCall call;
    call.id = QStringLiteral("toolu_multi");
    call.name = QStringLiteral("MultiEdit");
    for (int i = 0; i < 20; ++i)
        call.edits.append(ChatEdit{side(i), side(i + 100)});
    for (auto _ : state) {
        ChatToolCard card(call);
        card.setExpanded(true);
        benchmark::DoNotOptimize(card.details());
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MultiEditCardFirstShow)->Unit(benchmark::kMillisecond);

// A command whose output is 50 MB on one line, its card opened and shown
// once collapsed and once in full: what the window waits for is the
// clipped text, not the length of the output.
void BM_HugeOutputCard(benchmark::State& state) {
    ChatToolCall call;
    call.id = QStringLiteral("toolu_huge");
    call.name = QStringLiteral("Bash");
    call.inputJSON = QStringLiteral(R"({"command":"cat big.log"})");
    call.status = ChatToolCall::Status::done;
    call.resultText = QString(qsizetype(state.range(0)), QLatin1Char('x'));
    QWidget window;
    ChatContext::install(&window);
    auto* layout = new QVBoxLayout(&window);
    window.resize(780, 900);
    window.show();
    for (auto _ : state) {
        auto* card = new ChatToolCard(call, &window);
        layout->addWidget(card);
        card->setExpanded(true);
        card->repaint();
        delete card;
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_HugeOutputCard)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
