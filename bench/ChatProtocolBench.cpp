// Decoding speed of the agent's stream-json lines, loading a large session
// file into a transcript, and building the line that sends a large image.
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"
#include "LoadAverage.h"
#include "PreviousSessionReader.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <string>
#include <vector>

using namespace kestro;

namespace {

std::vector<std::string> recordedLines() {
    std::vector<std::string> lines;
    const QDir fixtures(QStringLiteral(KESTRO_FIXTURES_DIR "/chat"));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.stream.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(fixtures.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.emplace_back(line.constData(), size_t(line.size()));
        }
    }
    return lines;
}

std::string fileText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "     " + std::to_string(i + 1) + "\\tconst auto value = compute(\\\"row " + std::to_string(i) + "\\\");\\n";
    return text;
}

// Lines of one turn of a busy session: streamed text and tool input,
// finished messages, a file read's result, the turn's result.
std::vector<std::string> turnLines(int turn, bool sessionFile) {
    const std::string m = "msg_" + std::to_string(turn);
    const std::string tool = "toolu_" + std::to_string(turn);
    const std::string stamp = R"(,"timestamp":"2026-01-02T03:04:05.678Z","uuid":")" +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "\"";
    std::vector<std::string> lines;
    if (!sessionFile) {
        lines.push_back(R"({"type":"system","subtype":"init","cwd":"/home/me/project","session_id":"s","model":"claude-sonnet-4-5","permissionMode":"default","claude_code_version":"2.1.0","tools":["Bash","Edit","Read","Write","Grep","Glob"]})");
        lines.push_back(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":")" + m + R"(","usage":{"input_tokens":10}}},"parent_tool_use_id":null})");
        lines.push_back(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}},"parent_tool_use_id":null})");
        for (int i = 0; i < 20; ++i)
            lines.push_back(R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Looking at the file to see what "}},"parent_tool_use_id":null})");
        lines.push_back(R"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":")" + tool + R"(","name":"Read","input":{}}},"parent_tool_use_id":null})");
        lines.push_back(R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"file_path\":\"/home/me/project/src/main.cpp\"}"}},"parent_tool_use_id":null})");
        lines.push_back(R"({"type":"stream_event","event":{"type":"message_stop"},"parent_tool_use_id":null})");
    } else {
        lines.push_back(R"({"parentUuid":null,"isSidechain":false,"type":"attachment","attachment":{"type":"date","date":"2026-01-02"})" + stamp + "}");
        lines.push_back(R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":"Please look at main.cpp and fix the crash in row )" + std::to_string(turn) + "\"}" + stamp + "}");
    }
    const std::string text = R"({"type":"text","text":"Looking at the file to see what happens when the row is empty."})";
    const std::string call = R"({"type":"tool_use","id":")" + tool + R"(","name":"Read","input":{"file_path":"/home/me/project/src/main.cpp"}})";
    auto reply = [&](const std::string& content) {
        return R"({"type":"assistant","message":{"id":")" + m + R"(","role":"assistant","model":"claude-sonnet-4-5","content":[)" + content + R"(],"usage":{"input_tokens":1200,"cache_read_input_tokens":25000,"output_tokens":80}},"parent_tool_use_id":null)" + stamp + "}";
    };
    // The agent writes a reply's blocks to its session file a line each,
    // under the reply's one id; its stream gives them in one message.
    if (sessionFile) {
        lines.push_back(reply(text));
        lines.push_back(reply(call));
    } else {
        lines.push_back(reply(text + "," + call));
    }
    lines.push_back(R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":")" + tool + R"(","type":"tool_result","content":")" + fileText(60) + R"("}]},"parent_tool_use_id":null)" + stamp + R"(,"tool_use_result":{"type":"text"}})");
    lines.push_back(R"({"type":"assistant","message":{"id":")" + m + R"(b","role":"assistant","content":[{"type":"text","text":"The crash comes from an empty row: `compute` reads past the end. I will add a check before the loop and return early."}],"usage":{"input_tokens":3000,"output_tokens":50}},"parent_tool_use_id":null)" + stamp + "}");
    if (!sessionFile)
        lines.push_back(R"({"type":"result","subtype":"success","is_error":false,"total_cost_usd":0.0123,"usage":{"input_tokens":4200,"output_tokens":130},"modelUsage":{"claude-sonnet-4-5":{"contextWindow":200000}}})");
    return lines;
}

} // namespace

static void BM_DecodeMixedCorpus(benchmark::State& state) {
    std::vector<std::string> corpus = recordedLines();
    for (int turn = 0; turn < 200; ++turn) {
        for (std::string& line : turnLines(turn, false))
            corpus.push_back(std::move(line));
    }
    size_t bytes = 0;
    for (const std::string& line : corpus)
        bytes += line.size() + 1;
    size_t events = 0;
    for (auto _ : state) {
        for (const std::string& line : corpus)
            events += size_t(ChatProtocol::decode(line, false).size());
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["lines"] = double(corpus.size());
    state.counters["corpus_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_DecodeMixedCorpus)->Unit(benchmark::kMillisecond);

namespace {

// The bytes of one recorded session's standard output, line by line.
std::vector<std::string> sessionLines(const char* name) {
    std::vector<std::string> lines;
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/") + QLatin1String(name) + QStringLiteral(".stream.jsonl"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.emplace_back(line.constData(), size_t(line.size()));
        }
    }
    return lines;
}

// The answer to the initialize request: the capabilities and the command
// catalog, the largest line of a session.
std::vector<std::string> initializeAnswer() {
    std::vector<std::string> answer;
    for (std::string& line : sessionLines("subagent")) {
        if (line.find(R"("type":"control_response")") != std::string::npos) {
            answer.push_back(std::move(line));
            break;
        }
    }
    return answer;
}

// Decodes `lines` on every iteration; with `bare`, only parses them as
// simdjson does, the floor that decoding is measured against.
void decodeLines(benchmark::State& state, const std::vector<std::string>& lines, bool bare) {
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 1;
    simdjson::dom::parser parser;
    size_t events = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            if (bare) {
                simdjson::dom::element element;
                events += parser.parse(line).get(element) == simdjson::SUCCESS ? 1 : 0;
            } else {
                events += size_t(ChatProtocol::decode(line, false).size());
            }
        }
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["bytes"] = double(bytes);
}

} // namespace

static void BM_DecodeInitializeAnswer(benchmark::State& state) { decodeLines(state, initializeAnswer(), false); }
BENCHMARK(BM_DecodeInitializeAnswer)->Unit(benchmark::kMicrosecond);
static void BM_ParseInitializeAnswer(benchmark::State& state) { decodeLines(state, initializeAnswer(), true); }
BENCHMARK(BM_ParseInitializeAnswer)->Unit(benchmark::kMicrosecond);

static void BM_DecodeRecordedSession(benchmark::State& state) { decodeLines(state, sessionLines("subagent"), false); }
BENCHMARK(BM_DecodeRecordedSession)->Unit(benchmark::kMicrosecond);
static void BM_ParseRecordedSession(benchmark::State& state) { decodeLines(state, sessionLines("subagent"), true); }
BENCHMARK(BM_ParseRecordedSession)->Unit(benchmark::kMicrosecond);

namespace {

// Writes recorded-looking turns to `path` until it holds `bytes`; their
// count in `written`.
qint64 writeTurns(const QString& path, qint64 bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    qint64 written = 0;
    for (int turn = 0; written < bytes; ++turn) {
        for (const std::string& line : turnLines(turn, true)) {
            file.write(line.data(), qint64(line.size()));
            file.write("\n", 1);
            written += qint64(line.size()) + 1;
        }
    }
    return written;
}

// A session file of `bytes` of recorded-looking turns under a temporary
// home; with `subagents`, that many of its turns start a subagent whose own
// file of 40 kB lies beside it.
struct SessionFile {
    explicit SessionFile(qint64 bytes, int subagents = 0) : oldHome(qgetenv("HOME")), id(ClaudeSessionID::make()) {
        qputenv("HOME", home.path().toUtf8());
        QDir().mkpath(home.path() + "/.claude/projects/-home-me-project");
        path = home.path() + "/.claude/projects/-home-me-project/" + id.key() + ".jsonl";
        written = writeTurns(path, bytes);
        if (subagents == 0)
            return;
        QFile file(path);
        file.open(QIODevice::Append);
        const QString folder = path.chopped(6) + "/subagents/";
        QDir().mkpath(folder);
        for (int i = 0; i < subagents; ++i) {
            const std::string tool = "toolu_task_" + std::to_string(i);
            const std::string call = R"({"parentUuid":null,"isSidechain":false,"type":"assistant","message":{"id":"msg_task_)" +
                                     std::to_string(i) + R"(","role":"assistant","content":[{"type":"tool_use","id":")" + tool +
                                     R"(","name":"Task","input":{"description":"Look around","prompt":"Read the sources"}}]}})";
            file.write(call.data(), qint64(call.size()));
            file.write("\n", 1);
            const QString agent = folder + "agent-a" + QString::number(i);
            QFile meta(agent + ".meta.json");
            meta.open(QIODevice::WriteOnly);
            meta.write(QByteArray(R"({"description":"Look around","toolUseId":")") + tool.c_str() + "\"}");
            written += writeTurns(agent + ".jsonl", 40 * 1000);
        }
    }
    ~SessionFile() { qputenv("HOME", oldHome); }

    QTemporaryDir home;
    QByteArray oldHome;
    ClaudeSessionID id;
    QString path;
    qint64 written = 0;
};

struct SessionFile50MB : SessionFile {
    SessionFile50MB() : SessionFile(50 * 1000 * 1000) {}
};

} // namespace

static void BM_LoadSessionFile50MB(benchmark::State& state) {
    SessionFile50MB session;
    size_t messages = 0;
    double freeing = 0;
    for (auto _ : state) {
        std::optional<ChatTranscript> t = ChatProtocol::loadTranscript(session.id);
        messages = t ? size_t(t->messages.size()) : 0;
        // Opening a chat keeps its transcript: freeing it is timed apart.
        state.PauseTiming();
        QElapsedTimer timer;
        timer.start();
        t.reset();
        freeing += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * session.written);
    state.counters["free_ms"] = freeing / double(state.iterations());
    state.counters["file_MB"] = double(session.written) / 1e6;
    state.counters["messages"] = double(messages);
    state.counters["load"] = loadAverage();
}
// Its lines are decoded on several threads: the CPU time is the whole
// process's, the time the wall clock's.
BENCHMARK(BM_LoadSessionFile50MB)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();

// Loading a session as the reader does now and as it did before its lines
// were decoded on helper threads, side by side in one run, so that both see
// the same machine and load: a 4 kB, a 1 MB and a 50 MB file, and a small
// session with 20 subagent files. Arguments: the file (0 to 3) and the code
// (0 the previous, 1 the current).
static void BM_LoadSessionAgainstPrevious(benchmark::State& state) {
    static const struct {
        qint64 bytes;
        int subagents;
    } files[] = {{4 * 1000, 0}, {1000 * 1000, 0}, {50 * 1000 * 1000, 0}, {20 * 1000, 20}};
    const auto& file = files[state.range(0)];
    SessionFile session(file.bytes, file.subagents);
    const bool current = state.range(1) == 1;
    size_t messages = 0;
    for (auto _ : state) {
        std::optional<ChatTranscript> t;
        if (current) {
            t = ChatProtocol::loadTranscript(session.id);
        } else if (const std::optional<QString> path = ChatProtocol::transcriptURL(session.id)) {
            t = previous::load(*path);
        }
        messages = t ? size_t(t->messages.size()) : 0;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * session.written);
    state.SetLabel(current ? "current" : "previous");
    state.counters["file_kB"] = double(session.written) / 1e3;
    state.counters["messages"] = double(messages);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_LoadSessionAgainstPrevious)
    ->ArgNames({"file", "code"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// What the window's thread does with a loaded session: put it before the
// (empty) live transcript and free what is left of it.
static void BM_ShowLoadedSession50MB(benchmark::State& state) {
    SessionFile50MB session;
    const std::optional<ChatTranscript> loaded = ChatProtocol::loadTranscript(session.id);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ChatTranscript> saved = loaded;
        ChatTranscript live;
        live.recordChanges(true);
        state.ResumeTiming();
        live.prepend(std::move(*saved));
        saved.reset();
        state.PauseTiming();
        benchmark::DoNotOptimize(live.takeChange());
        state.ResumeTiming();
    }
    state.counters["messages"] = double(loaded ? loaded->messages.size() : 0);
}
BENCHMARK(BM_ShowLoadedSession50MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor for loading: reading the same file and parsing each line with
// simdjson, nothing decoded.
static void BM_ReadAndParseSessionFile50MB(benchmark::State& state) {
    SessionFile50MB session;
    simdjson::dom::parser parser;
    size_t parsed = 0;
    for (auto _ : state) {
        QFile file(session.path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        std::string_view data(bytes.constData(), size_t(bytes.size()));
        while (!data.empty()) {
            const size_t end = std::min(data.find('\n'), data.size());
            simdjson::dom::element element;
            parsed += parser.parse(data.data(), end).get(element) == simdjson::SUCCESS ? 1 : 0;
            data.remove_prefix(std::min(end + 1, data.size()));
        }
    }
    benchmark::DoNotOptimize(parsed);
    state.SetBytesProcessed(int64_t(state.iterations()) * session.written);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_ReadAndParseSessionFile50MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// The line for a prompt with a 10 MB PNG is built on the main thread as
// the message goes out: the time is a hold of the window.
static void BM_UserLineWith10MBImage(benchmark::State& state) {
    QByteArray png(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(png.data()), png.size() / 4);
    const QList<ChatAttachment> attachments{ChatAttachment::image(png)};
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/p"));
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatProtocol::userLine(QStringLiteral("Look at this"), attachments, folder));
}
BENCHMARK(BM_UserLineWith10MBImage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
