// Listing a project's earlier conversations for the resume card: 200
// transcripts of 1 MB each, the 40 newest titled, with a warm file cache.
// Each title reads at most the first and the last 256 KiB of its file.
#include "chat/ChatSessions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <sys/time.h>

namespace {

QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// A transcript of about `size` bytes as the agent writes one: a prompt,
// then assistant turns with tool calls and their results, which are user
// lines too, and now and then an automatic title.
QByteArray transcript(int n, qsizetype size) {
    QByteArray bytes = line({{"type", "queue-operation"}, {"operation", "enqueue"}});
    bytes += line({{"type", "user"},
                   {"message", QJsonObject{{"role", "user"},
                                           {"content", QJsonArray{QJsonObject{
                                                           {"type", "text"},
                                                           {"text", QStringLiteral("Question number %1").arg(n)}}}}}}});
    const QString words = QStringLiteral("Reading the file and changing what it needs. ").repeated(20);
    for (int turn = 0; bytes.size() < size; ++turn) {
        bytes += line({{"type", "assistant"},
                       {"message", QJsonObject{{"role", "assistant"},
                                               {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", words}},
                                                                      QJsonObject{{"type", "tool_use"},
                                                                                  {"id", QString::number(turn)},
                                                                                  {"name", "Read"}}}}}}});
        bytes += line({{"type", "user"},
                       {"message", QJsonObject{{"role", "user"},
                                               {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                                  {"tool_use_id", QString::number(turn)},
                                                                                  {"content", words}}}}}}});
        if (turn % 50 == 49)
            bytes += line({{"type", "ai-title"}, {"aiTitle", QStringLiteral("Title %1.%2").arg(n).arg(turn)}});
    }
    return bytes;
}

struct Project {
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("project"));
    QString projects = root.filePath(QStringLiteral("projects"));

    Project() {
        QDir().mkpath(folder);
        const QString dir = kestro::ChatSessions::directory(folder, projects);
        QDir().mkpath(dir);
        for (int n = 0; n < 200; ++n) {
            const QString path = dir + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl";
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(transcript(n, 1'000'000));
            file.close();
            const struct timeval times[2] = {{1'700'000'000 + n, 0}, {1'700'000'000 + n, 0}};
            ::utimes(QFile::encodeName(path).constData(), times);
        }
    }
};

void BM_ListPastSessions(benchmark::State& state) {
    static Project project;
    // Once untimed, so the files are in the cache.
    benchmark::DoNotOptimize(kestro::ChatSessions::list(project.folder, project.projects, {}, 40));
    for (auto _ : state) {
        const QList<kestro::ChatPastSession> sessions =
            kestro::ChatSessions::list(project.folder, project.projects, {}, 40);
        if (sessions.size() != 40)
            state.SkipWithError("expected 40 sessions");
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(BM_ListPastSessions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
