// One save as the editor makes it (a swap with the file as it was, then a
// look at the old file) of a 16 KB document, in an empty folder and in one
// of 10,000 files: each write also looks through its folder for what killed
// writes left.
#include "BenchMain.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestro;

static void BM_SaveInFolder(benchmark::State& state) {
    QTemporaryDir dir;
    for (int i = 0; i < state.range(0); ++i) {
        QFile file(dir.filePath(QStringLiteral("file%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot fill the folder");
            return;
        }
    }
    const QString path = dir.filePath(QStringLiteral("document.txt"));
    const QByteArray text(16 * 1024, 'x');
    if (!AtomicFile::write(path, text, 0644).ok()) {
        state.SkipWithError("cannot write");
        return;
    }
    for (auto _ : state) {
        bool stale = false;
        const Status saved = AtomicFile::replace(path, text, 0644, [](int fd) { return fd >= 0; }, &stale);
        if (!saved)
            state.SkipWithError("cannot save");
    }
}
BENCHMARK(BM_SaveInFolder)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    return runBenchmarks<QCoreApplication>(argc, argv, false);
}
