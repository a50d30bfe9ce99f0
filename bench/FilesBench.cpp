// The project's file side on a large repository: git status and the first
// level of the file tree on a generated git repository of 100,000 files, and
// how long the main thread stalls while a status read runs.
#include "files/EditorDocument.h"
#include "files/FileNode.h"
#include "files/GitReader.h"
#include "files/GitStatus.h"
#include "GeneratedRepository.h"

#include "MainThreadStall.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <atomic>
#include <thread>
#include <functional>

using namespace kestro;

namespace {

using bench::git;
using bench::kFilesPerFolder;
using bench::kFolders;
using bench::writeFile;

// The generated repository; then 100 of its files modified and 100 new
// untracked files.
struct Repository {
    QTemporaryDir dir;
    QString path;

    Repository() : path(dir.path() + "/repo") {
        bench::generateRepository(path);
        for (int f = 0; f < 100; ++f) {
            writeFile(QStringLiteral("%1/folder%2/file%3.txt").arg(path).arg(f % kFolders).arg(f), "changed");
            writeFile(QStringLiteral("%1/folder%2/new%3.txt").arg(path).arg(f % kFolders).arg(f), "new");
        }
        // Let git refresh its index once, as an editor session would have.
        git(path, {"status", "--porcelain"});
    }
};

Repository& repository() {
    static Repository repo;
    return repo;
}

} // namespace

static void BM_GitStatusRead(benchmark::State& state) {
    const QString path = repository().path;
    for (auto _ : state) {
        auto snapshot = GitReader::read(path);
        if (!snapshot || snapshot->changes.size() != 200)
            state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_GitStatusRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// One refresh of the watching model as the window sees it: from the tick to
// the published snapshot, with the longest pause of the main thread's event
// loop meanwhile.
static void BM_GitStatusRefreshMainThread(benchmark::State& state) {
    const QString path = repository().path;
    double stall = 0;
    for (auto _ : state) {
        GitStatus status(nullptr, std::chrono::hours(1));
        status.watch(path);
        stall = std::max(stall, longestStallMs([&] { return status.snapshot().has_value(); }));
    }
    state.counters["longest_main_thread_stall_ms"] = stall;
}
BENCHMARK(BM_GitStatusRefreshMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GitReadOnPlainThread(benchmark::State& state) {
    const QString path = repository().path;
    double stall = 0;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        std::thread t([&] { GitReader::read(path); done = true; });
        stall = std::max(stall, longestStallMs([&] { return done.load(); }));
        t.join();
    }
    state.counters["longest_main_thread_stall_ms"] = stall;
}
BENCHMARK(BM_GitReadOnPlainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same timer for as long as a read takes, with nothing else running: the
// machine's own noise, to compare the stall above with.
static void BM_MainThreadIdleBaseline(benchmark::State& state) {
    double stall = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        stall = std::max(stall, longestStallMs([&] { return elapsed.elapsed() > 600; }));
    }
    state.counters["longest_main_thread_stall_ms"] = stall;
}
BENCHMARK(BM_MainThreadIdleBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FileTreeFirstLevel(benchmark::State& state) {
    const QString path = repository().path;
    for (auto _ : state) {
        FileNode root(path, true, false);
        auto children = root.children();
        if (!children || children->size() != kFolders + kFilesPerFolder)
            state.SkipWithError("unexpected listing");
        benchmark::DoNotOptimize(children);
    }
}
BENCHMARK(BM_FileTreeFirstLevel)->Unit(benchmark::kMillisecond);

// The whole repository listed level by level, as if every folder were open.
static void BM_FileTreeEveryFolder(benchmark::State& state) {
    const QString path = repository().path;
    for (auto _ : state) {
        FileNode root(path, true, true);
        qsizetype count = 0;
        const auto children = root.children();
        for (const FileNode::Ptr& child : *children) {
            ++count;
            if (auto grandchildren = child->children())
                count += grandchildren->size();
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FileTreeEveryFolder)->Unit(benchmark::kMillisecond);

// One typed character in a document of 8 MB (the largest that opens) of
// 80-column lines: what every keystroke costs the model.
static void BM_TypeIntoLargeDocument(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("large.txt");
    QByteArray line(79, 'x');
    line += '\n';
    QByteArray content;
    while (content.size() + line.size() <= 8 * 1024 * 1024)
        content += line;
    writeFile(path, content);
    EditorDocument document(path);
    document.setAutosaveEnabled([] { return false; });
    QTextCursor cursor(document.textDocument());
    cursor.movePosition(QTextCursor::End);
    for (auto _ : state) {
        cursor.insertText("a");
        benchmark::DoNotOptimize(document.hasUnsavedChanges());
    }
}
BENCHMARK(BM_TypeIntoLargeDocument)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    repository();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
