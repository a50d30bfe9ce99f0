// The chat view as the application shows it: chat panes side by side in one
// console tab (the console's own views, a chat view per pane made as the
// application makes it), each chat holding a long conversation made from
// recorded ones, while a reply streams into every pane at 60 updates a
// second and the views follow it. A frame is the reply's next words handed
// to every chat plus the layout and paint of what changed, as the event
// loop does them; between frames the loop runs freely (animations, timers).
// Counters: frame times (median, p99, worst, over 16 ms; cpu_p99_ms is the
// main thread's processor time, which a loaded machine does not stretch),
// frames that left a pane away from the bottom, the transcripts' paints per
// frame, the transcript model's memory, and the memory the views add, in
// all and per pane. The agent behind each chat is
// the scripted stand-in, idle after its handshake. Run under xvfb-run for
// the X11 paint path; the figures are in ms and MB.
//
//   bench_ChatViewBench --benchmark_filter=panes:1   one pane, 10,000 messages
//   bench_ChatViewBench --benchmark_filter=panes:4   four panes, 2,000 each
#include "BenchMain.h"
#include "ChatBenchSupport.h"
#include "MainThreadStall.h"
#include "ThreadTimes.h"
#include "app/LiveChatServices.h"
#include "app/shell/LiveChat.h"
#include "app/shell/LiveServices.h"
#include "attention/ClaudeUsage.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/ChatStatusStrip.h"
#include "chat/views/ChatView.h"
#include "chat/views/JumpToBottom.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/TerminalPanelView.h"
#include "platform/ShellQuote.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;
using namespace kestro::bench;

namespace {

QTemporaryDir* g_home = nullptr;

// Counts the paints of the watched widgets; of a window as a whole, by its
// update requests.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QEvent::Type counted = QEvent::Paint) : m_counted(counted) {}
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == m_counted;
        return false;
    }

private:
    QEvent::Type m_counted;
};

void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename F> bool waitUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The stand-in agent's script: the handshake, then quiet until its input
// closes.
QString agentScript() {
    const auto line = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; };
    QByteArray script;
    script += line({{"expect", "\"initialize\""}});
    script += line({{"out", QString::fromUtf8(line(
                                {{"type", "control_response"},
                                 {"response", QJsonObject{{"subtype", "success"}, {"request_id", "{{id}}"}, {"response", QJsonObject{}}}}}))
                                .trimmed()}});
    script += line({{"out", QString::fromUtf8(line({{"type", "system"},
                                                     {"subtype", "init"},
                                                     {"model", "claude-sonnet-4-5-20250929"},
                                                     {"permissionMode", "default"},
                                                     {"session_id", "s"}}))
                                .trimmed()}});
    const QString path = QDir(g_home->path()).filePath(QStringLiteral("agent-script.jsonl"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(script);
    return path;
}

// Chats on the stand-in agent whose saved conversation is `messages`.
ClaudeChat::Services chatServices(const QList<ChatMessage>& messages) {
    ClaudeChat::Services s = liveChatServices();
    const QString script = agentScript();
    s.baseCommand = [script] {
        return ShellQuote::quoted(QStringLiteral(KESTRO_FAKE_AGENT)) + QStringLiteral(" --fake-script ") +
               ShellQuote::quoted(script);
    };
    s.mcpConfigFlags = [] { return QStringList(); };
    s.installHooks = [] {};
    s.hasTranscript = [](const ClaudeSessionID&) { return true; };
    s.loadTranscript = [messages](const ClaudeSessionID&) {
        ChatTranscript saved;
        saved.messages = messages;
        return std::optional(saved);
    };
    return s;
}

void BM_StreamIntoChatPanes(benchmark::State& state) {
    const int panes = int(state.range(0));
    const int count = int(state.range(1));
    const QString project = QDir(g_home->path()).filePath(QStringLiteral("project"));
    QDir().mkpath(project);

    const double atStart = residentMB();
    const ClaudeChat::Services chats = chatServices(transcriptOf(count));
    ConsoleServices services = liveConsoleServices();
    services.reduceMotion = [] { return true; };
    services.makeChat = [&chats](const QString& folder, const std::optional<ClaudeSessionID>&) {
        return std::make_shared<LiveChat>(
            std::make_unique<ClaudeChat>(QUrl::fromLocalFile(folder), ClaudeSessionID::make(), chats));
    };
    ChatPaneContent::setMaker([](PaneChat& chat, QWidget* parent) -> QWidget* {
        auto* live = qobject_cast<LiveChat*>(&chat);
        return live ? new ChatView(live->chat(), ClaudeUsage::shared(), parent) : nullptr;
    });
    auto panel = std::make_unique<TerminalPanel>(project, std::nullopt, services);
    panel->addGroup(PaneKind::chat);
    for (int i = 1; i < panes; ++i)
        panel->addPane(PaneKind::chat);
    QList<ClaudeChat*> live;
    for (const auto& pane : panel->groups().first()->panes())
        if (auto* chat = qobject_cast<LiveChat*>(pane->chat()))
            live.append(&chat->chat());
    if (live.size() != panes) {
        state.SkipWithError("the console made no chats");
        return;
    }
    if (!waitUntil([&] {
            return std::all_of(live.begin(), live.end(), [&](ClaudeChat* c) {
                return !c->isLoadingHistory() && c->transcript().messages.size() >= count;
            });
        }, 120000)) {
        state.SkipWithError("the conversations did not load");
        return;
    }
    const double withModels = residentMB();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TerminalPanelView(*panel, &window));
    window.resize(panes == 1 ? 900 : 1600, 1000);
    window.show();
    waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000);
    QList<ChatView*> views;
    PaintCounter painted;
    for (ChatView* v : window.findChildren<ChatView*>()) {
        views.append(v);
        v->messageList()->viewport()->installEventFilter(&painted);
    }
    // The agents answer their handshake; the views settle at the bottom.
    waitUntil([&] { return std::all_of(live.begin(), live.end(), [](ClaudeChat* c) {
                    return c->state().is<ClaudeChat::State::Idle>();
                }); }, 30000);
    runEventsFor(1000);
    const double withViews = residentMB();

    // The reply: a message, a text block, then a few words a frame and a
    // paragraph now and then.
    for (ClaudeChat* chat : live) {
        chat->handle({ChatEvent::StreamStart{QStringLiteral("msg_streaming")}});
        chat->handle({ChatEvent::StreamBlock{0, ChatBlock::text(QString(), QStringLiteral("Looking at the parser"))}});
    }
    runEventsFor(200);
    std::vector<double> frames, cpu;
    int awayFromBottom = 0;
    painted.paints = 0;
    int word = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i, ++word) {
            next += 1000 / 60;
            const QString words = word % 12 == 11 ? QStringLiteral("\n\nNext, ")
                                                  : QStringLiteral(" and the tokens of row %1").arg(word);
            QElapsedTimer frame;
            frame.start();
            const double cpuStart = threadCpuMs();
            for (ClaudeChat* chat : live)
                chat->handle({ChatEvent::StreamDelta{0, words}});
            // Layout and paint of what changed, as the event loop does them.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
            for (ChatView* v : views)
                awayFromBottom += !v->messageList()->isAtBottom();
            while (clock.elapsed() < next)
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, next - clock.elapsed())));
        }
    }
    report(state, percentiles(frames));
    state.counters["frames"] = double(frames.size());
    state.counters["over_16ms"] = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; }));
    state.counters["cpu_p99_ms"] = percentiles(cpu).p99;
    state.counters["away_from_bottom"] = awayFromBottom;
    state.counters["paints_per_frame"] = double(painted.paints) / double(std::max<size_t>(1, frames.size()));
    state.counters["model_MB"] = withModels - atStart;
    state.counters["views_MB"] = withViews - withModels;
    state.counters["views_MB_per_pane"] = (withViews - withModels) / panes;
    state.counters["after_stream_MB_per_pane"] = (residentMB() - withModels) / panes;
    for (ClaudeChat* chat : live)
        chat->stop();
    window.hide();
}
BENCHMARK(BM_StreamIntoChatPanes)
    ->ArgNames({"panes", "messages"})
    ->Args({1, 10000})
    ->Args({4, 2000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A long reply streamed into one chat view in small pieces, as a reply of
// the agent's partial messages comes: plain prose, or Markdown with
// headings, lists and code fences. Every piece goes through the chat as the
// reading thread hands it over, then the event loop runs what is due (the
// views' updates, layout, paint), as between two reads; paced, 64 pieces
// come a frame (some 77 KB a second) and the loop runs freely between.
// Counters: the main thread's processor time over the whole stream and
// until the view shows all of it (total_cpu_ms), and the worst single piece
// (max_piece_ms; paced, a frame's last piece holds the rest of its frame).
//
//   bench_ChatViewBench --benchmark_filter=LongStreamedReply
QString replyText(qsizetype bytes, int markdown) {
    QString text;
    text.reserve(bytes + 1024);
    if (markdown == 3) {
        text += QStringLiteral("Here is the file:\n\n```cpp\n");
        for (int line = 0; text.size() < bytes; ++line)
            text += QStringLiteral("    auto value%1 = compute(%1, \"tokens\") + offset; // row %1\n").arg(line);
        return text;
    }
    if (markdown == 2) {
        text += QStringLiteral("| Row | Name | Value | Note |\n|---|---|---|---|\n");
        for (int row = 0; text.size() < bytes; ++row)
            text += QStringLiteral("| %1 | item `%1` | %2 | a **note** on row %1 |\n").arg(row).arg(row * 7);
        return text;
    }
    for (int paragraph = 0; text.size() < bytes; ++paragraph) {
        if (markdown && paragraph % 6 == 3) {
            text += QStringLiteral("```cpp\n");
            for (int line = 0; line < 30; ++line)
                text += QStringLiteral("    auto value%1 = compute(%1, \"tokens\") + offset; // row %2\n").arg(line).arg(paragraph);
            text += QStringLiteral("```\n\n");
            continue;
        }
        if (markdown && paragraph % 6 == 1)
            text += QStringLiteral("## Section %1\n\n").arg(paragraph);
        if (markdown && paragraph % 6 == 5) {
            for (int item = 0; item < 5; ++item)
                text += QStringLiteral("- item %1 of the list with `code` and **bold** words\n").arg(item);
            text += u'\n';
            continue;
        }
        for (int sentence = 0; sentence < 8; ++sentence)
            text += QStringLiteral("The parser reads the tokens of row %1 and hands them on to the next stage. ")
                        .arg(paragraph * 8 + sentence);
        text += QStringLiteral("\n\n");
    }
    return text;
}

// A chat of 20 messages shown in a chat-sized window, idle after its
// handshake. Replies are handed to the chat here, not written by the
// agent: the agent's silence meanwhile is no reason to ask after it.
struct ShownChat {
    ClaudeChat chat{QUrl::fromLocalFile(g_home->path()), ClaudeSessionID::make(), chatServices(transcriptOf(20))};
    QWidget window;
    ChatView* view = nullptr;

    ShownChat() {
        ClaudeChat::Timing timing;
        timing.silenceBeforeProbe = std::chrono::hours(1);
        chat.setTiming(timing);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(chat, ClaudeUsage::shared(), &window);
        layout->addWidget(view);
        window.resize(900, 1000);
        window.show();
        waitUntil([&] { return chat.state().is<ClaudeChat::State::Idle>(); }, 30000);
        runEventsFor(300);
    }
};

void BM_LongStreamedReply(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024;
    // 0: prose, 1: Markdown with headings, lists and code, 2: one table,
    // 3: one code block still open.
    const int markdown = int(state.range(1));
    // Paced: the pieces come as a quick agent writes them, a frame's worth
    // at a time, and the loop runs freely between frames; else as fast as
    // the chat takes them.
    const bool paced = state.range(2) != 0;
    constexpr qsizetype piece = 20;
    constexpr int piecesPerFrame = 64;
    const QString reply = replyText(bytes, markdown);
    std::vector<double> pieces;
    double total = 0;
    bool settled = true;
    for (auto _ : state) {
        ShownChat held;
        ClaudeChat& chat = held.chat;
        ChatView* view = held.view;
        chat.handle({ChatEvent::StreamStart{QStringLiteral("msg_long")}});
        chat.handle({ChatEvent::StreamBlock{0, ChatBlock::text(QString(), QString())}});
        QCoreApplication::processEvents();
        pieces.clear();
        pieces.reserve(size_t(reply.size() / piece + 1));
        const double start = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        qint64 nextFrame = 0;
        for (qsizetype at = 0, n = 0; at < reply.size(); at += piece, ++n) {
            const double before = threadCpuMs();
            chat.handle({ChatEvent::StreamDelta{0, reply.mid(at, piece)}});
            QCoreApplication::processEvents();
            pieces.push_back(threadCpuMs() - before);
            if (paced && n % piecesPerFrame == piecesPerFrame - 1) {
                // The rest of the frame, with what the loop does in it.
                const double idle = threadCpuMs();
                nextFrame += 1000 / 60;
                QEventLoop rest;
                QTimer::singleShot(int(std::max<qint64>(0, nextFrame - clock.elapsed())), Qt::PreciseTimer, &rest,
                                   &QEventLoop::quit);
                rest.exec();
                pieces.back() += threadCpuMs() - idle;
            }
        }
        // Until the view shows the whole reply.
        const auto shown = [&] {
            ChatMessageRow* row = view->messageList()->messageRow(QStringLiteral("msg_long"));
            return row && row->message().blocks.size() == 1 && row->message().blocks[0].as<ChatBlock::Text>() &&
                   row->message().blocks[0].as<ChatBlock::Text>()->text.size() == reply.size();
        };
        settled = waitUntil(shown, 30000) && settled;
        total = threadCpuMs() - start;
        chat.stop();
    }
    const Percentiles p = percentiles(pieces);
    state.counters["total_cpu_ms"] = total;
    state.counters["max_piece_ms"] = p.worst;
    state.counters["p99_piece_ms"] = p.p99;
    state.counters["pieces"] = double(pieces.size());
    // Where in the reply the worst piece came, from 0 (its start) to 1.
    state.counters["max_piece_at"] =
        pieces.empty() ? 0
                       : double(std::max_element(pieces.begin(), pieces.end()) - pieces.begin()) / double(pieces.size());
    state.counters["over_16ms"] =
        double(std::count_if(pieces.begin(), pieces.end(), [](double ms) { return ms > 16; }));
    if (!settled)
        state.SkipWithError("the view did not show the whole reply");
}
BENCHMARK(BM_LongStreamedReply)
    ->ArgNames({"KB", "markdown", "paced"})
    ->Args({256, 0, 0})
    ->Args({256, 1, 0})
    ->Args({1024, 0, 0})
    ->Args({1024, 1, 0})
    ->Args({1024, 0, 1})
    ->Args({1024, 1, 1})
    ->Args({256, 2, 0})
    ->Args({256, 2, 1})
    ->Args({256, 3, 0})
    ->Args({256, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A reply of some 950,000 UTF-16 units, just under what the transcript
// draws in full, that arrives whole, as an agent's message does when it
// does not stream: prose in paragraphs, short lines, one code block, a
// table, or paragraphs of links. Counters: the longest pause of the main
// thread from the message's arrival until the view has drawn it and its
// height has stayed for a second (stall_ms), and the main thread's own processor time
// within that pause (stall_cpu_ms).
//
//   bench_ChatViewBench --benchmark_filter=WholeReply
//   bench_ChatViewBench --benchmark_filter='WholeReply/shape:3/earlier:2'
QString wholeReply(int shape, qsizetype size) {
    QString text;
    text.reserve(size + 1024);
    if (shape == 2)
        text += QStringLiteral("```cpp\n");
    if (shape == 3)
        text += QStringLiteral("| File | Lines | Owner | Notes |\n|---|---:|---|---|\n");
    for (int i = 0; text.size() < size; ++i) {
        switch (shape) {
        case 0:
            for (int sentence = 0; sentence < 6; ++sentence)
                text += QStringLiteral("The parser reads the tokens of row %1 and hands them on to the next stage. ")
                            .arg(i * 6 + sentence);
            text += QStringLiteral("\n\n");
            break;
        case 1:
            text += QStringLiteral("line %1: checked src/file%1.cpp, ok\n").arg(i);
            break;
        case 2:
            text += QStringLiteral("    auto value%1 = compute(%1, \"tokens\") + offset; // row\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("| src/module%1.cpp | %1 | parser | keeps every caller |\n").arg(i);
            break;
        default:
            for (int link = 0; link < 8; ++link)
                text += QStringLiteral("see [note %1](https://example.com/notes/%1) and ").arg(i * 8 + link);
            text += QStringLiteral("the rest.\n\n");
            break;
        }
    }
    if (shape == 2)
        text += QStringLiteral("```\n");
    return text;
}

// Whether the reply `id` is shown in full: parsed, its blocks made, and its
// height the same for a second (`settled` runs from its last change).
bool wholeReplyShown(ChatView* view, const QString& id, QElapsedTimer& settled, int& height) {
    ChatMessageRow* row = view->messageList()->messageRow(id);
    ChatMarkdown* markdown = row ? row->findChild<ChatMarkdown*>() : nullptr;
    if (!markdown || markdown->isParsing() || markdown->isMakingBlocks() || markdown->blockCount() == 0)
        return false;
    if (!settled.isValid() || markdown->height() != height) {
        height = markdown->height();
        settled.start();
    }
    return settled.elapsed() > 1000;
}

void handWholeReply(ClaudeChat& chat, const QString& id, const QString& text) {
    ChatEvent::Assistant message;
    message.messageID = id;
    message.blocks = {ChatBlock::text(id + QStringLiteral("-text"), text)};
    chat.handle({message});
}

// Hands `count` copies of `reply` to the chat one by one, each shown in
// full and scrolled to before the next; false when one is not shown.
bool showEarlierReplies(ShownChat& held, const QString& reply, int count) {
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("msg_earlier_%1").arg(i);
        handWholeReply(held.chat, id, reply);
        QElapsedTimer settled;
        int height = 0;
        if (!waitUntil([&] { return wholeReplyShown(held.view, id, settled, height); }, 120000))
            return false;
        held.view->messageList()->scrollToBottom();
    }
    return true;
}

// With `earlier` such replies already shown above it, the turns that lay
// the new one out should cost no more than without them. Counters beside
// the longest pause: the median and 90th percentile of the turns that took
// over 2 ms while it came (turn_p50_ms, turn_p90_ms), and how many there
// were (busy_turns).
void BM_WholeReply(benchmark::State& state) {
    const QString reply = wholeReply(int(state.range(0)), 950'000);
    const int earlier = int(state.range(1));
    for (auto _ : state) {
        ShownChat held;
        ClaudeChat& chat = held.chat;
        ChatView* view = held.view;
        if (!showEarlierReplies(held, reply, earlier)) {
            state.SkipWithError("the view did not show an earlier reply");
            return;
        }
        bool handed = false;
        QElapsedTimer settled;
        int height = 0;
        double cpu = 0;
        std::vector<double> pauses;
        const double stall = longestStallMs(
            [&] {
                if (!handed) {
                    handed = true;
                    handWholeReply(chat, QStringLiteral("msg_whole"), reply);
                    return false;
                }
                return wholeReplyShown(view, QStringLiteral("msg_whole"), settled, height);
            },
            &cpu, &pauses);
        std::vector<double> busy;
        std::copy_if(pauses.begin(), pauses.end(), std::back_inserter(busy), [](double ms) { return ms > 2; });
        const Percentiles turns = percentiles(busy);
        state.counters["stall_ms"] = stall;
        state.counters["stall_cpu_ms"] = cpu;
        state.counters["turn_p50_ms"] = turns.median;
        state.counters["turn_p90_ms"] = busy.empty() ? 0 : [&] {
            std::sort(busy.begin(), busy.end());
            return busy[size_t(double(busy.size()) * 0.9)];
        }();
        state.counters["busy_turns"] = double(busy.size());
        if (!settled.isValid())
            state.SkipWithError("the view did not show the reply");
        chat.stop();
    }
}
BENCHMARK(BM_WholeReply)
    ->ArgNames({"shape", "earlier"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0}})
    ->ArgsProduct({{0, 1, 3}, {2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The chat's small animations over a transcript that holds `earlier` huge
// replies (as BM_WholeReply hands them), scrolled to the bottom so that
// the newest one lies under the status strip and the jump button: the
// strip's state coming in anew (Working, then Ready) and the jump button
// coming and going, each played to its end `rounds` times. A frame of an
// animation should cost what the animated widget costs, however much the
// window holds. Counters: the main thread's processor time per frame of
// the window (frame_cpu_ms) and in all (total_cpu_ms), and the frames
// drawn (frames).
//
//   bench_ChatViewBench --benchmark_filter=StripAnimation
void BM_StripAnimation(benchmark::State& state) {
    // The loop waits for its events here rather than polling: the time is
    // the animations' own.
    const auto idleFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const int earlier = int(state.range(0));
    const QString reply = wholeReply(0, 950'000);
    constexpr int rounds = 10;
    for (auto _ : state) {
        ShownChat held;
        ChatView* view = held.view;
        if (!showEarlierReplies(held, reply, earlier)) {
            state.SkipWithError("the view did not show an earlier reply");
            return;
        }
        runEventsFor(500);
        ChatStatusStrip* strip = view->statusStrip();
        JumpToBottom* jump = view->jumpButton();
        // A frame is a paint of the window: one update request each.
        PaintCounter counter(QEvent::UpdateRequest);
        held.window.installEventFilter(&counter);
        ChatStatusInfo working = strip->status();
        working.state = ClaudeChatState::working();
        ChatStatusInfo ready = strip->status();
        ready.state = ClaudeChatState();
        const double cpuBefore = threadCpuMs();
        for (int round = 0; round < rounds; ++round) {
            strip->setStatus(working);
            idleFor(400);
            strip->setStatus(ready);
            idleFor(400);
            jump->setShown(true);
            idleFor(400);
            jump->setShown(false);
            idleFor(400);
        }
        const double cpu = threadCpuMs() - cpuBefore;
        state.counters["total_cpu_ms"] = cpu;
        state.counters["frames"] = counter.paints;
        state.counters["frame_cpu_ms"] = counter.paints > 0 ? cpu / counter.paints : 0;
        held.chat.stop();
    }
}
BENCHMARK(BM_StripAnimation)
    ->ArgNames({"earlier"})
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    g_home = &home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(home.path()));
    qputenv("SHELL", "/bin/sh");
    return runBenchmarks<QApplication>(argc, argv);
}
