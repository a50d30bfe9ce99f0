// Illustration cards in the chat: the memory of the process tree (this
// process and the web engine's helpers, PSS from /proc) with 1, 5 and 10
// cards on screen, and the frames while the transcript scrolls through ten
// replies that each carry an inline SVG (rows, cards and web views are made
// as they come into view). Run under xvfb-run with a screen of at least
// 1000 × 2400 for a real paint; the figures are in MB and ms.
#include "ChatBenchSupport.h"
#include "ThreadTimes.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatIllustrationCard.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatWebView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;
using namespace kestro::bench;

namespace {

// The process ids under `root`, `root` included.
QList<int> processTree(int root) {
    QHash<int, QList<int>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid …": the name may hold spaces.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children[after[1].toInt()].append(pid);
    }
    QList<int> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree[i]);
    return tree;
}

double treePssMB() {
    double kb = 0;
    for (const int pid : processTree(int(QCoreApplication::applicationPid()))) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kb += line.mid(4).trimmed().split(' ').first().toDouble();
    }
    return kb / 1024;
}

// Runs the event loop for `ms`.
void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// An inline chart, different for each `n`.
QString chart(int n) {
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"360\" height=\"140\">");
    for (int i = 0; i < 8; ++i)
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"30\" height=\"%3\" fill=\"#4a90d9\"/>")
                   .arg(10 + i * 44)
                   .arg(130 - ((i * 37 + n * 11) % 110))
                   .arg((i * 37 + n * 11) % 110 + 10);
    return svg + QStringLiteral("<text x=\"10\" y=\"14\" font-size=\"12\">Chart %1</text></svg>").arg(n);
}

void BM_TreePssWithIllustrationCards(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        QWidget window;
        ChatContext::install(&window);
        auto* column = new QVBoxLayout(&window);
        window.resize(900, 2400);
        window.show();
        spin(500);
        const double before = treePssMB();
        QList<ChatIllustrationCard*> cards;
        for (int i = 0; i < count; ++i) {
            cards << new ChatIllustrationCard(
                ChatMedia{QStringLiteral("bench#%1").arg(i), ChatMedia::Kind::svg, std::nullopt, chart(i), std::nullopt},
                &window);
            column->addWidget(cards.last());
        }
        column->addStretch(1);
        int loaded = 0;
        for (ChatIllustrationCard* card : cards)
            QObject::connect(card, &ChatIllustrationCard::prepared, card, [card, &loaded] {
                if (card->webView())
                    QObject::connect(card->webView(), &QWebEngineView::loadFinished, [&loaded] { ++loaded; });
            });
        spinUntil([&] { return loaded >= count; }, 120000);
        spin(2000);
        state.counters["tree_MB"] = treePssMB();
        state.counters["cards_MB"] = treePssMB() - before;
        state.counters["processes"] = double(processTree(int(QCoreApplication::applicationPid())).size());
        state.counters["loaded"] = loaded;
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_TreePssWithIllustrationCards)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScrollThroughTenIllustrations(benchmark::State& state) {
    QList<ChatMessage> messages;
    for (int i = 0; i < 10; ++i) {
        ChatMessage ask;
        ask.id = QStringLiteral("ask-%1").arg(i);
        ask.role = ChatMessage::Role::user;
        ask.blocks = {ChatBlock::text(ask.id + QStringLiteral("-t"), QStringLiteral("Draw chart %1.").arg(i))};
        ChatMessage reply;
        reply.id = QStringLiteral("reply-%1").arg(i);
        reply.role = ChatMessage::Role::assistant;
        reply.blocks = {ChatBlock::text(reply.id + QStringLiteral("-t"),
                                        QStringLiteral("Here is chart %1:\n\n```svg\n%2\n```\n").arg(i).arg(chart(100 + i)))};
        messages << ask << reply;
    }
    QWidget window;
    ChatContext::install(&window);
    auto* list = new ChatMessageList([](const QString&) {}, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    window.resize(900, 1000);
    list->setMessages(messages);
    window.show();
    // The last replies' cards settle at the bottom first.
    spin(3000);
    QScrollBar* bar = list->verticalScrollBar();
    // Each frame's wall time and the main thread's own processor time in
    // it (apart from the machine's load), and the stretch from one frame's
    // start to the next: what the event loop did between frames delays the
    // next one just the same.
    std::vector<double> frames, cpu, queued, intervals;
    for (auto _ : state) {
        // 30 px a frame at 60 frames a second to the top; the time between
        // frames goes to the event loop (the engine's answers, the scans).
        QElapsedTimer since;
        while (bar->value() > 0) {
            if (since.isValid())
                intervals.push_back(double(since.nsecsElapsed()) / 1e6);
            since.start();
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            const double queuedStart = runQueueWaitSeconds();
            bar->setValue(bar->value() - 30);
            list->flushLayout();
            list->viewport()->repaint();
            QCoreApplication::processEvents();
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
            queued.push_back((runQueueWaitSeconds() - queuedStart) * 1e3);
            spin(std::max(0, 16 - int(clock.elapsed())));
        }
    }
    report(state, percentiles(frames));
    state.counters["frames"] = double(frames.size());
    const Percentiles own = percentiles(cpu);
    state.counters["cpu_median_ms"] = own.median;
    state.counters["cpu_p99_ms"] = own.p99;
    state.counters["cpu_max_ms"] = own.worst;
    state.counters["cpu_over_33ms"] = own.over33;
    // Ready to run but without a processor (the machine's load); the rest
    // of a frame's wall time beyond its processor time was spent blocked.
    state.counters["queued_median_ms"] = percentiles(queued).median;
    // A frame that comes 33 ms or more after the one before it (16 ms is
    // the pace) was held up by work between the frames.
    const Percentiles gaps = percentiles(intervals);
    state.counters["gap_max_ms"] = gaps.worst;
    state.counters["gaps_over_33ms"] = gaps.over33;
    state.counters["tree_MB"] = treePssMB();
}
BENCHMARK(BM_ScrollThroughTenIllustrations)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The cache goes to a folder of this run.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
