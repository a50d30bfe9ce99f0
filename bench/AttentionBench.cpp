// The attention poll that every instance runs once a second on its main
// thread, over a folder of 50 to 20,000 attention files (a user whose hooks
// left files of ended sessions behind for a day holds thousands): a tick in
// which nothing changed, a tick in which one file changed and its transcript
// holds 256 KiB of lines, and the first full read of the folder.
//
// Measured on one core of the build machine (half the files show an item):
//   files     tick, none changed     tick, one changed     first read
//             before     after       before     after      before    after
//   1,000     14.6 ms    0.006 ms    14.6 ms    0.14 ms    25 ms     30-33 ms
//   5,000     77.6 ms    0.006 ms    75.8 ms    0.22 ms    125 ms    150-160 ms
//   20,000    335 ms     0.006 ms    333 ms     0.71 ms    542 ms    645-682 ms
// Before, every tick listed the folder and looked at every file's date; now
// a tick reads only the files the folder's watch names. The first read
// still reads them all, a little slower for the bookkeeping that makes the
// ticks cheap; the application does it off the main thread.
#include "attention/ClaudeAttention.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

// A transcript of about 256 KiB: tool results and assistant lines, the last
// one a Bash call that waits for permission.
QByteArray transcript() {
    QByteArray out;
    const QByteArray result =
        compact({{"type", "user"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                              {"type", "tool_result"}, {"content", QString(1500, u'r')}}}}}}});
    const QByteArray said =
        compact({{"type", "assistant"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                            {"text", QString(300, u't')}}}}}}});
    while (out.size() < 262144) {
        out += result + '\n';
        out += said + '\n';
    }
    out += compact({{"type", "assistant"},
                    {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                                 {"type", "tool_use"},
                                                 {"name", "Bash"},
                                                 {"input", QJsonObject{{"command", "make test"}}}}}}}}})
        + '\n';
    return out;
}

struct Folder {
    QTemporaryDir dir;
    QString transcriptPath = dir.filePath("transcript.jsonl");
    QStringList panes;
    std::unique_ptr<ClaudeAttention> tracker;

    explicit Folder(qsizetype count) {
        write(transcriptPath, transcript());
        const QByteArray input = compact({{"hook_event_name", "Notification"},
                                          {"notification_type", "permission_prompt"},
                                          {"message", "Claude needs your permission to use Bash"},
                                          {"transcript_path", transcriptPath}});
        // Most files of a long day are ended sessions' idle prompts, which
        // show nothing; the rest wait on a question. Only the first pane's
        // file reads the transcript.
        const QByteArray idle = compact({{"hook_event_name", "Notification"}, {"notification_type", "idle_prompt"}});
        const QByteArray question = compact(
            {{"hook_event_name", "PreToolUse"},
             {"tool_name", "AskUserQuestion"},
             {"tool_input", QJsonObject{{"questions", QJsonArray{QJsonObject{{"question", "Which way?"}}}}}}});
        for (qsizetype i = 0; i < count; ++i) {
            panes << QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QByteArray& body = i == 0 ? input : i % 2 ? idle : question;
            write(dir.filePath(panes.last()), "/work/project-" + QByteArray::number(i % 200) + "\n" + body);
        }
        tracker = std::make_unique<ClaudeAttention>(environment());
    }
    ClaudeAttention::Environment environment() const {
        ClaudeAttention::Environment env;
        env.directory = dir.path();
        return env;
    }
};

void sizes(benchmark::internal::Benchmark* b) {
    for (const int count : {50, 1000, 5000, 20000})
        b->Arg(count);
}

void BM_PollUnchanged(benchmark::State& state) {
    Folder folder(state.range(0));
    for (auto _ : state)
        folder.tracker->poll();
    state.counters["items"] = double(folder.tracker->items().size());
}
BENCHMARK(BM_PollUnchanged)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_FirstRead(benchmark::State& state) {
    Folder folder(state.range(0));
    for (auto _ : state) {
        ClaudeAttention tracker(folder.environment());
        benchmark::DoNotOptimize(tracker.items().size());
    }
}
BENCHMARK(BM_FirstRead)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_PollOneChanged(benchmark::State& state) {
    Folder folder(state.range(0));
    const QString changed = folder.dir.filePath(folder.panes.first());
    QDateTime when = QDateTime::currentDateTime();
    for (auto _ : state) {
        state.PauseTiming();
        when = when.addSecs(-1);
        {
            QFile f(changed);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(when, QFileDevice::FileModificationTime);
        }
        state.ResumeTiming();
        folder.tracker->poll();
    }
}
BENCHMARK(BM_PollOneChanged)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
