// The chat's transcript list on 10,000 messages made from recorded
// conversations (markdown with code cards and tables, tool cards, groups,
// thinking, user bubbles): opening at the bottom (time to the first frame,
// the list's own memory, live rows), scrolling at a steady 3,000 px/s and
// dragging the scroll bar end to end (layout plus paint per frame), a reply
// streaming into the last message at 60 updates a second while pinned (time
// per update), and the layout of one row by kind (build plus height for a
// width). Run under xvfb-run for a real paint; the figures are in ms. The
// cpu_ counters are the main thread's own processor time per frame, which
// the machine's load does not inflate.
#include "BenchMain.h"
#include "ChatBenchSupport.h"
#include "ThreadTimes.h"
#include "chat/ChatRowItem.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatMessageRow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kestro;
using namespace kestro::bench;

namespace {

// A window of a chat pane's size holding the list.
// Wall and main-thread processor time of each frame.
struct FrameTimes {
    std::vector<double> wall, cpu;
    template <typename Frame>
    void time(Frame frame) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        frame();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    void report(benchmark::State& state) const {
        bench::report(state, percentiles(wall));
        const Percentiles own = percentiles(cpu);
        state.counters["cpu_median_ms"] = own.median;
        state.counters["cpu_p99_ms"] = own.p99;
        state.counters["cpu_max_ms"] = own.worst;
    }
};

struct ListWindow {
    ListWindow() {
        ChatContext::install(&window);
        list = new ChatMessageList([](const QString&) {}, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        window.resize(900, 1000);
    }
    // Shown and on the screen: until the window is exposed a repaint draws
    // nothing.
    void show() {
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A turn of the event loop: one pass over what was posted before it
    // (layouts asked for, rows deleted, the window's update request), then
    // the paint of what that pass changed, drawn and flushed to the screen.
    // What the pass posts anew waits for the next turn, as in the event loop.
    void frame() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    QWidget window;
    ChatMessageList* list;
};

void BM_OpenAtTheBottom(benchmark::State& state) {
    const QList<ChatMessage> messages = transcriptOf(10000);
    for (auto _ : state) {
        const double before = residentMB();
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        ListWindow shown;
        shown.list->setMessages(messages);
        shown.show();
        shown.frame();
        state.counters["first_frame_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["cpu_first_frame_ms"] = threadCpuMs() - cpuStart;
        state.counters["list_MB"] = residentMB() - before;
        state.counters["live_rows"] = shown.list->liveRowCount();
        state.counters["at_bottom"] = shown.list->isAtBottom();
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_OpenAtTheBottom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollUpAt3000PxPerSecond(benchmark::State& state) {
    const QList<ChatMessage> messages = transcriptOf(10000);
    ListWindow shown;
    shown.list->setMessages(messages);
    shown.show();
    shown.frame();
    QScrollBar* bar = shown.list->verticalScrollBar();
    FrameTimes frames;
    int mostLive = 0;
    for (auto _ : state) {
        // 50 px a frame at 60 frames a second, for state.range(0) frames.
        for (int i = 0; i < state.range(0) && bar->value() > 0; ++i) {
            frames.time([&] {
                bar->setValue(bar->value() - 50);
                shown.frame();
            });
            mostLive = std::max(mostLive, shown.list->liveRowCount());
        }
    }
    frames.report(state);
    state.counters["frames"] = double(frames.wall.size());
    state.counters["most_live_rows"] = mostLive;
}
BENCHMARK(BM_ScrollUpAt3000PxPerSecond)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DragTheScrollBarEndToEnd(benchmark::State& state) {
    const QList<ChatMessage> messages = transcriptOf(10000);
    ListWindow shown;
    shown.list->setMessages(messages);
    shown.show();
    shown.frame();
    QScrollBar* bar = shown.list->verticalScrollBar();
    FrameTimes frames;
    int settleFrames = 0;
    for (auto _ : state) {
        // Two seconds from the bottom to the top with the slider held, a
        // frame at a time.
        const int steps = 120;
        const int from = bar->maximum();
        bar->setSliderDown(true);
        for (int i = 1; i <= steps; ++i)
            frames.time([&] {
                bar->setSliderPosition(from - from * i / steps);
                shown.frame();
            });
        bar->setSliderDown(false);
        // Let go: the frames until what the held slider left out is built.
        for (bool built = true; built && settleFrames < 100; ++settleFrames) {
            const qint64 before = shown.list->layoutCount();
            frames.time([&] { shown.frame(); });
            built = shown.list->layoutCount() != before;
        }
    }
    frames.report(state);
    state.counters["at_top"] = bar->value() == 0;
    state.counters["settle_frames"] = settleFrames;
}
BENCHMARK(BM_DragTheScrollBarEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StreamIntoTheLastMessage(benchmark::State& state) {
    QList<ChatMessage> messages = transcriptOf(10000);
    ChatMessage reply;
    reply.id = QStringLiteral("streaming");
    reply.role = ChatMessage::Role::assistant;
    reply.isStreaming = true;
    reply.blocks = {ChatBlock::text(QStringLiteral("streaming-text"), QStringLiteral("Looking at the parser"))};
    messages.append(reply);
    ListWindow shown;
    shown.list->setMessages(messages);
    shown.show();
    shown.frame();
    ChatTranscriptChange change;
    change.changed = {reply.id};
    FrameTimes updates;
    int lost = 0;
    QString text = reply.blocks[0].as<ChatBlock::Text>()->text;
    for (auto _ : state) {
        // 60 updates, a second's worth: a few words each, a paragraph now and then.
        for (int i = 0; i < 60; ++i) {
            text += i % 12 == 11 ? QStringLiteral("\n\nNext, ") : QStringLiteral(" and the tokens of row %1").arg(i);
            messages.last().blocks[0] = ChatBlock::text(QStringLiteral("streaming-text"), text);
            updates.time([&] {
                shown.list->setMessages(messages, change);
                shown.frame();
            });
            QScrollBar* bar = shown.list->verticalScrollBar();
            lost += bar->value() != bar->maximum();
        }
    }
    updates.report(state);
    state.counters["updates"] = double(updates.wall.size());
    state.counters["not_at_bottom"] = lost;
}
BENCHMARK(BM_StreamIntoTheLastMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

// Build plus height for a width of one row of each kind.
void BM_RowLayout(benchmark::State& state) {
    const QList<ChatMessage> round = oneRound();
    const auto pick = [&](auto test) {
        for (const ChatMessage& m : round)
            if (test(m))
                return m;
        return ChatMessage{};
    };
    const auto hasTool = [](const ChatMessage& m, bool folded) {
        const QList<ChatRowItem> rows = ChatRowItem::items(m.blocks);
        return std::any_of(rows.begin(), rows.end(), [&](const ChatRowItem& r) {
            return folded ? r.tools() != nullptr : r.block() && r.block()->toolCall();
        });
    };
    ChatMessage shown;
    switch (state.range(0)) {
    case 0: // a text row
        shown = pick([](const ChatMessage& m) {
            return m.role == ChatMessage::Role::assistant && m.blocks.size() == 1 && m.blocks[0].as<ChatBlock::Text>();
        });
        break;
    case 1: // a user bubble
        shown = pick([](const ChatMessage& m) { return m.role == ChatMessage::Role::user; });
        break;
    case 2: // a tool card
        shown = pick([&](const ChatMessage& m) { return hasTool(m, false); });
        break;
    case 3: // a group card
        shown = pick([&](const ChatMessage& m) { return hasTool(m, true); });
        break;
    default: { // markdown with code cards and tables
        shown = round.last();
        break;
    }
    }
    QWidget window;
    ChatContext::install(&window);
    window.resize(900, 1000);
    window.show();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* row = new ChatMessageRow(shown, &window);
        benchmark::DoNotOptimize(row->heightForWidth(760));
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        delete row;
    }
    report(state, percentiles(times));
}
BENCHMARK(BM_RowLayout)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
