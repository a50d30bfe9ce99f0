// The voice's figures: the waveform's cost per frame (Google Benchmark),
// then, on a private PulseAudio null sink with the US English language
// model, the time from the end of speech to the dictated text, the
// recogniser thread's processor load while it listens, and the words it
// heard right on a few phrases (printed, with the load average).
#include "../tests/support/PulseServer.h"
#include "LoadAverage.h"

#include "chat/VoiceChat.h"
#include "chat/views/Waveform.h"
#include "platform/Defaults.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/QtAudioInput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace kestro;

namespace {

void BM_WaveformFrame(benchmark::State& state) {
    const double z = double(state.range(0));
    Waveform wave(nullptr, [] { return 0.0; });
    wave.resize(int(34 * z), int(16 * z));
    QImage canvas(wave.size(), QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        Waveform::paintBars(painter, QRectF(QPointF(0, 0), QSizeF(wave.size())), t, false, Qt::blue);
        t += 1.0 / 60;
    }
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_WaveformFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Processor seconds a thread of this process named `name` has used.
double threadSeconds(const QString& name) {
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || !name.startsWith(QString::fromUtf8(comm.readAll().trimmed())))
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // utime and stime are the 14th and 15th fields of the line.
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// The share of `expected`'s words found, in order, in `heard`.
double wordAccuracy(const QString& expected, const QString& heard) {
    const QStringList a = expected.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList b = heard.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<std::vector<int>> common(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            common[size_t(i)][size_t(j)] = a[i - 1] == b[j - 1]
                                               ? common[size_t(i - 1)][size_t(j - 1)] + 1
                                               : std::max(common[size_t(i - 1)][size_t(j)], common[size_t(i)][size_t(j - 1)]);
    return a.isEmpty() ? 1.0 : double(common[size_t(a.size())][size_t(b.size())]) / double(a.size());
}

void dictationFigures() {
    test::PulseServer pulse;
    if (!pulse.isReady()) {
        std::printf("dictation: no PulseAudio server could start\n");
        return;
    }
    pulse.useInThisProcess();
    VoiceChat::Backends backends;
    backends.input = std::make_unique<QtAudioInput>();
    backends.recognizer = std::make_unique<PocketSphinxRecognizer>(
        PocketSphinxRecognizer::Options{QStringLiteral(KESTRO_POCKETSPHINX_MODEL_DIR), QString()});
    VoiceChat voice(std::move(backends), Defaults::domain(QStringLiteral("bench.voice")));
    const QStringList phrases = {
        QStringLiteral("please run the tests again"),
        QStringLiteral("open the main window file"),
        QStringLiteral("what does this function do"),
        QStringLiteral("show me the changes in the sidebar"),
        QStringLiteral("fix the failing build"),
    };
    double accuracy = 0;
    for (const QString& phrase : phrases) {
        const QString wav = pulse.temporaryFile(QStringLiteral("phrase.wav"));
        if (!test::renderPhrase(phrase, wav, 1.0, 0.0))
            return;
        std::vector<int16_t> samples;
        int rate = 0;
        test::readWav(wav, samples, rate);
        const double speechEnds = double(samples.size()) / rate;

        QString heard;
        bool done = false;
        QElapsedTimer clock;
        qint64 finalAt = 0;
        voice.startListening([&](const QString& text) {
            heard = text;
            finalAt = clock.elapsed();
            done = true;
        });
        const double cpuBefore = threadSeconds(QStringLiteral("Kestro speech recognition"));
        QProcess play;
        play.setProcessEnvironment(pulse.environment());
        play.start(QStringLiteral("paplay"), {QStringLiteral("--device=kestro_null"), wav});
        play.waitForStarted(10000);
        clock.start();
        qint64 listenedMs = 0;
        while (!done && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (voice.isListening())
                listenedMs = clock.elapsed();
        }
        play.waitForFinished(10000);
        const double cpu = threadSeconds(QStringLiteral("Kestro speech recognition")) - cpuBefore;
        // Without a final text (nothing heard) the dictation still ended.
        if (!done)
            finalAt = clock.elapsed();
        const double a = wordAccuracy(phrase, heard);
        accuracy += a;
        std::printf("dictation: \"%s\" heard \"%s\" (%.0f%% of words); speech end to text %.2f s; recogniser "
                    "%.0f%% of a core while listening; load %.1f\n",
                    qPrintable(phrase), qPrintable(heard), a * 100, double(finalAt) / 1000 - speechEnds,
                    listenedMs > 0 ? 100 * cpu / (double(listenedMs) / 1000) : 0.0, loadAverage());
    }
    std::printf("dictation: word accuracy %.0f%% over %lld phrases with the language model\n",
                100 * accuracy / double(phrases.size()), qlonglong(phrases.size()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dictationFigures();
    return 0;
}
