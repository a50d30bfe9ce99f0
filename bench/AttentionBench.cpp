// The attention poll that every instance runs once a second on its main
// thread: a tick over 50 attention files that did not change, and a tick in
// which one file changed and its transcript holds 256 KiB of lines.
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

constexpr int kPanes = 50;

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

    Folder() {
        write(transcriptPath, transcript());
        const QByteArray input = compact({{"hook_event_name", "Notification"},
                                          {"notification_type", "permission_prompt"},
                                          {"message", "Claude needs your permission to use Bash"},
                                          {"transcript_path", transcriptPath}});
        for (int i = 0; i < kPanes; ++i) {
            panes << QUuid::createUuid().toString(QUuid::WithoutBraces);
            write(dir.filePath(panes.last()), "/work/project-" + QByteArray::number(i) + "\n" + input);
        }
        ClaudeAttention::Environment env;
        env.directory = dir.path();
        tracker = std::make_unique<ClaudeAttention>(env);
    }
};

void BM_PollUnchanged(benchmark::State& state) {
    Folder folder;
    for (auto _ : state)
        folder.tracker->refresh();
    state.counters["items"] = double(folder.tracker->items().size());
}
BENCHMARK(BM_PollUnchanged)->Unit(benchmark::kMillisecond);

void BM_PollOneChanged(benchmark::State& state) {
    Folder folder;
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
        folder.tracker->refresh();
    }
}
BENCHMARK(BM_PollOneChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
