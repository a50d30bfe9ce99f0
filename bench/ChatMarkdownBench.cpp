// The chat's markdown: a 50 KB reply streamed in 20-byte chunks, each chunk
// parsed and shown by a markdown view (laid out, as the window would before
// painting), reported as the time per chunk (p50, p99, worst); the block
// parser's throughput on 1 MB; colouring a 39,999-unit source file for a
// code card; a reply holding a table of 8 columns by 2,000 or 20,000 rows
// shown in a chat-sized window, reported as the longest main-thread pause
// from handing it over until every row is measured and the view painted,
// and the memory it keeps; the same for a nested list of 10,000 long items;
// a 1 MB code block streamed into a code card, 32 KB at a time, and the
// same for a reply that is one 1 MB paragraph; a paragraph of one 256 KB
// word wrapped; a reply of 5 or 100 MB handed over at once.
#include "BenchMain.h"
#include "ChatBenchSupport.h"
#include "MainThreadStall.h"
#include "ThreadTimes.h"
#include "chat/ChatFileLinks.h"
#include "chat/MarkdownParser.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatText.h"
#include "chat/views/CodeCard.h"
#include "chat/views/MarkdownBlockView.h"
#include "chat/views/MarkdownList.h"
#include "chat/views/MarkdownTable.h"
#include "chat/views/MarkdownTableGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestro;

namespace {

// A reply of about `size` UTF-16 units in the shapes agents write:
// headings, paragraphs with inline markup and file paths, lists, code
// fences, quotes and tables.
QString generatedReply(qsizetype size) {
    QString text;
    text.reserve(size + 1024);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(
                    "## Step %1\n\n"
                    "I read `src/module%1.cpp:12` and changed **how** the *parser* handles ~~old~~ input; see "
                    "[the notes](https://example.com/%1) for the details of this step and why it matters.\n\n"
                    "- First point of step %1\n"
                    "  - a nested detail with `inline code`\n"
                    "- [x] a finished task\n"
                    "1) numbered item\n\n"
                    "```cpp\n"
                    "int compute%1(int value) {\n"
                    "    return value * %1 + 3; // scaled\n"
                    "}\n"
                    "```\n\n"
                    "> A quoted remark about step %1.\n\n"
                    "| File | Lines | Notes |\n|---|---:|---|\n| a%1.cpp | 120 | parser |\n| b%1.cpp | 80 | tests |\n\n")
                    .arg(i);
    text.truncate(size);
    return text;
}

QString generatedSource(qsizetype size) {
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("function row%1(values) {\n"
                               "    // Adds the values, \"scaled\".\n"
                               "    let total = 0x1F;\n"
                               "    for (const v of values) total += v * 3.5e-2 + %1;\n"
                               "    return total > 100 ? String(total) : null;\n"
                               "}\n\n")
                    .arg(i);
    text.truncate(size);
    return text;
}

// A chat host at z = 1 with a markdown view, shown offscreen at a chat's
// width.
struct Host {
    QWidget window;
    ChatFileLinks links;
    ChatMarkdown* markdown;
    Host() {
        ChatContext* context = ChatContext::install(&window);
        context->setFolder(QDir::tempPath());
        auto* layout = new QVBoxLayout(&window);
        markdown = new ChatMarkdown(&window, &links);
        layout->addWidget(markdown);
        window.resize(780, 900);
        window.show();
        QCoreApplication::processEvents();
    }
    void show(const QString& text) {
        markdown->setText(text);
        // What the window does before it paints: the layouts settle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

void BM_StreamReply50KB(benchmark::State& state) {
    const QString reply = generatedReply(50 * 1024);
    const qsizetype chunk = 20;
    // Wall time per chunk, and the processor time of the same stretch: on
    // a loaded machine the first also holds the waits for a processor.
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        Host host;
        times.clear();
        cpuTimes.clear();
        QElapsedTimer clock;
        for (qsizetype end = chunk; end < reply.size() + chunk; end += chunk) {
            const QString prefix = reply.left(std::min(end, reply.size()));
            const double cpuStart = threadCpuMs();
            clock.start();
            host.show(prefix);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpuTimes.push_back(threadCpuMs() - cpuStart);
        }
        const auto percentile = [](std::vector<double>& list, double share) {
            std::sort(list.begin(), list.end());
            return list[std::min(list.size() - 1, size_t(double(list.size()) * share))];
        };
        state.counters["chunks"] = double(times.size());
        state.counters["p50_ms"] = percentile(times, 0.5);
        state.counters["p99_ms"] = percentile(times, 0.99);
        state.counters["max_ms"] = times.back();
        state.counters["cpu_p99_ms"] = percentile(cpuTimes, 0.99);
        state.counters["cpu_max_ms"] = cpuTimes.back();
    }
}
BENCHMARK(BM_StreamReply50KB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A table as agents write listings: 8 columns, inline code and emphasis,
// every 250th row with a long note.
QString generatedTable(int rows) {
    QString text = QStringLiteral("| # | File | Lines | Owner | Kind | State | Changed | Note |\n"
                                  "|---|---|---:|---|---|---|---|---|\n");
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("| %1 | `src/module%1.cpp` | %2 | team %3 | **source** | *clean* | 2026-12-%4 | %5 |\n")
                    .arg(i)
                    .arg(i * 37 % 1000)
                    .arg(i % 7)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 250 == 0 ? QStringLiteral("a long note that runs on and on, ").repeated(6)
                                      : QStringLiteral("ok"));
    return text;
}

void BM_LargeTable(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QString text = generatedTable(rows);
    for (auto _ : state) {
        const double before = bench::residentMB();
        auto host = std::make_unique<Host>();
        double stall = 0;
        double cpu = 0;
        const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        bool handed = false;
        MarkdownTableGrid* grid = nullptr;
        double settledMs = 0;
        stall = longestStallMs(
            [&] {
                if (!handed) {
                    handed = true;
                    host->show(text);
                    grid = host->markdown->blockView(0)->table()->grid();
                    host->window.update();
                    return false;
                }
                if (grid->measuredRows() < grid->rowCount() || grid->lastPaintedCells() == 0)
                    return false;
                settledMs = double(clock.nsecsElapsed()) / 1e6;
                return true;
            },
            &cpu);
        state.counters["stall_ms"] = stall;
        state.counters["stall_cpu_ms"] = cpu;
        state.counters["settled_ms"] = settledMs;
        state.counters["painted_cells"] = grid->lastPaintedCells();
        state.counters["more_MB"] = bench::residentMB() - before;
        host.reset();
    }
}
BENCHMARK(BM_LargeTable)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Text that grows by 32 KB steps to `text`'s end in a view placed by
// `make` in a chat-wide scrolling column, as a reply streams: `show` hands
// a step to the view, and each step is laid out and painted as the window
// would. The main thread's processor time in all and for the worst step.
template <class Make, class Show>
void streamInSteps(benchmark::State& state, const QString& text, Make make, Show show) {
    const qsizetype step = 32 * 1024;
    QScrollArea window;
    ChatContext::install(&window)->setFolder(QDir::tempPath());
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* view = make(column);
    layout->addWidget(view);
    layout->addStretch(1);
    window.setWidgetResizable(true);
    window.setWidget(column);
    window.resize(780, 900);
    window.show();
    QCoreApplication::processEvents();
    double total = 0;
    double worst = 0;
    for (qsizetype end = step; end < text.size() + step; end += step) {
        const double cpuStart = threadCpuMs();
        show(view, text.left(std::min(end, text.size())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
        const double spent = threadCpuMs() - cpuStart;
        total += spent;
        worst = std::max(worst, spent);
    }
    state.counters["cpu_total_ms"] = total;
    state.counters["cpu_worst_step_ms"] = worst;
}

// A code card fed 1 MB of code (about 20,000 lines, too long to colour)
// as a reply streams it, and the memory the card keeps. Each step should
// cost what it adds, not the whole card.
void BM_StreamCodeBlock1MB(benchmark::State& state) {
    QString code;
    for (int i = 0; code.size() < (1 << 20); ++i)
        code += QStringLiteral("let value_%1 = compute(%1) + other(%1); // note\n").arg(i);
    for (auto _ : state) {
        const double before = bench::residentMB();
        streamInSteps(
            state, code, [](QWidget* column) { return new CodeCard(QStringLiteral("rust"), QString(), column); },
            [](CodeCard* card, const QString& prefix) { card->setContent(QStringLiteral("rust"), prefix); });
        state.counters["more_MB"] = bench::residentMB() - before;
    }
}
BENCHMARK(BM_StreamCodeBlock1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A reply that is one paragraph of 1 MB (a log of about 18,000 lines
// written without a blank line), streamed into a markdown view.
void BM_StreamLogParagraph1MB(benchmark::State& state) {
    QString reply = QStringLiteral("Log:\n");
    for (int i = 0; reply.size() < (1 << 20); ++i)
        reply += QStringLiteral("log line %1: something happened at this point in the run\n").arg(i);
    for (auto _ : state) {
        ChatFileLinks links;
        streamInSteps(
            state, reply, [&](QWidget* column) { return new ChatMarkdown(column, &links); },
            [](ChatMarkdown* markdown, const QString& prefix) {
                markdown->setText(prefix);
                // A long reply is parsed on a worker; the step ends once
                // it is shown.
                while (markdown->isParsing())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            });
    }
}
BENCHMARK(BM_StreamLogParagraph1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A paragraph of one word of 256 KB (a line of data with no spaces),
// wrapped at a chat's width: the main thread's processor time to measure
// its height.
void BM_LongWordParagraph(benchmark::State& state) {
    const QString word(qsizetype(state.range(0)), QLatin1Char('x'));
    for (auto _ : state) {
        ChatText text;
        text.setText({word, {}});
        const double cpuStart = threadCpuMs();
        benchmark::DoNotOptimize(text.heightForWidth(700));
        state.counters["cpu_ms"] = threadCpuMs() - cpuStart;
    }
}
BENCHMARK(BM_LongWordParagraph)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->Iterations(1);

// A reply of `range` MB handed over at once, as an agent may print a whole
// log or a generated file: one paragraph of 100-unit lines, or one line.
// The longest main-thread pause from handing it over until its blocks are
// shown and laid out, and the memory it keeps.
void BM_HugeReply(benchmark::State& state) {
    const qsizetype size = qsizetype(state.range(0)) * 1024 * 1024;
    const QString text = state.range(1) ? QString(99, QLatin1Char('l')).append(u'\n').repeated(size / 100)
                                        : QString(size, QLatin1Char('w'));
    for (auto _ : state) {
        const double before = bench::residentMB();
        auto host = std::make_unique<Host>();
        bool handed = false;
        double cpu = 0;
        const double stall = longestStallMs(
            [&] {
                if (!handed) {
                    handed = true;
                    host->show(text);
                    return false;
                }
                if (host->markdown->isParsing() || host->markdown->blockCount() == 0)
                    return false;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                return true;
            },
            &cpu);
        state.counters["stall_ms"] = stall;
        state.counters["stall_cpu_ms"] = cpu;
        state.counters["more_MB"] = bench::residentMB() - before;
        host.reset();
    }
}
BENCHMARK(BM_HugeReply)->Args({5, 1})->Args({5, 0})->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A nested list as an agent may write a long listing: 10,000 items at
// three depths, bullets and numbers, each about 2,000 characters with
// inline code and a link, 20 MB in all.
QString generatedList(int items) {
    QString text;
    for (int i = 0; i < items; ++i) {
        QString item = QStringLiteral("Item %1 touches `src/module%1.cpp` and [its notes](https://example.com/%1): ").arg(i);
        while (item.size() < 2000)
            item += QStringLiteral("the change keeps every caller working as before, ");
        text += QString(2 * (i % 3), QLatin1Char(' ')) +
                (i % 4 == 1 ? QStringLiteral("%1. ").arg(1 + i % 999) : QStringLiteral("- ")) + item + QLatin1Char('\n');
    }
    return text;
}

// A reply holding that list, handed to a markdown view in a scrolled chat
// column: the longest main-thread pause from handing it over until it is
// painted and every item's height is measured, and the memory it keeps.
void BM_LargeList(benchmark::State& state) {
    const int items = int(state.range(0));
    const QString text = generatedList(items);
    for (auto _ : state) {
        const double before = bench::residentMB();
        QScrollArea area;
        ChatContext* context = ChatContext::install(&area);
        context->setFolder(QDir::tempPath());
        ChatFileLinks links;
        auto* markdown = new ChatMarkdown(nullptr, &links);
        area.setWidgetResizable(true);
        area.setWidget(markdown);
        area.resize(780, 900);
        area.show();
        QCoreApplication::processEvents();
        double cpu = 0;
        QElapsedTimer clock;
        clock.start();
        bool handed = false;
        MarkdownList* list = nullptr;
        double settledMs = 0;
        const double stall = longestStallMs(
            [&] {
                if (!handed) {
                    handed = true;
                    markdown->setText(text);
                    return false;
                }
                // A text this long is parsed off the main thread.
                if (!list && markdown->blockCount() > 0)
                    list = markdown->blockView(0)->list();
                if (!list || list->measuredItems() < list->count() || list->lastPaintedItems() == 0)
                    return false;
                settledMs = double(clock.nsecsElapsed()) / 1e6;
                return true;
            },
            &cpu);
        state.counters["stall_ms"] = stall;
        state.counters["stall_cpu_ms"] = cpu;
        state.counters["settled_ms"] = settledMs;
        state.counters["painted_items"] = list->lastPaintedItems();
        state.counters["more_MB"] = bench::residentMB() - before;
    }
}
BENCHMARK(BM_LargeList)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Parse1MB(benchmark::State& state) {
    const QString text = generatedReply(1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::blocks(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_Parse1MB)->Unit(benchmark::kMillisecond);

void BM_HighlightSource39999(benchmark::State& state) {
    const QString source = generatedSource(39999);
    QWidget view;
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeCard::highlighted(source, QStringLiteral("js"), &view));
}
BENCHMARK(BM_HighlightSource39999)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
