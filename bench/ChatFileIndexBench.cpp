// The composer's "@" list: ranking a full index of 20,000 paths for each
// key typed (the list of a folder is kept, so ranking is all a keystroke
// costs), and the one walk of a large project, which runs on a worker
// thread: 100,000 files in nested folders.
#include "chat/ChatFileIndex.h"

#include "LoadAverage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Paths shaped like a real source tree: a few levels of folders, names of
// mixed case with extensions.
QStringList paths(int count) {
    static const char* const folders[] = {"src", "lib", "tests", "docs", "tools", "include"};
    static const char* const parts[] = {"View", "model", "Parser", "util", "Chat", "file", "Index", "main"};
    static const char* const extensions[] = {".cpp", ".h", ".md", ".json", ".py"};
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("%1/%2%3/%4%5%6%7")
                        .arg(folders[i % 6], parts[(i / 6) % 8])
                        .arg(i % 37)
                        .arg(parts[i % 8], parts[(i / 8) % 8])
                        .arg(i)
                        .arg(extensions[i % 5]));
    return list;
}

void BM_MatchKeystroke(benchmark::State& state) {
    const QStringList all = paths(kestro::ChatFileIndex::storedLimit);
    // The queries a user types one key at a time for "chatindex".
    const QStringList queries = {"c", "ch", "cha", "chat", "chati", "chatin", "chatind", "chatinde", "chatindex"};
    qsizetype at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kestro::ChatFileIndex::matches(queries[at], all, 8));
        at = (at + 1) % queries.size();
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MatchKeystroke)->Unit(benchmark::kMillisecond);

void BM_WalkLargeTree(benchmark::State& state) {
    QTemporaryDir root;
    // 100 folders of 10 folders of 100 files.
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 10; ++b) {
            const QString folder = QStringLiteral("%1/m%2/p%3").arg(root.path()).arg(a).arg(b);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f)
                ::close(::open(QFile::encodeName(QStringLiteral("%1/file%2.cpp").arg(folder).arg(f)).constData(),
                               O_CREAT | O_WRONLY, 0644));
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::ChatFileIndex::list(root.path(), 200000));
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_WalkLargeTree)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
