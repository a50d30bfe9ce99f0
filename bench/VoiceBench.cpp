// The voice's figures: the waveform's cost per frame (Google Benchmark),
// then, on a private PulseAudio null sink with the US English language
// model, the time from the end of speech (the last buffer with speech the
// capture handed over) to the dictated text, the recogniser thread's
// processor load while it listens, and the words it heard right on a few
// phrases (printed, with the load average).
#include "../tests/support/PulseServer.h"
#include "BenchMain.h"
#include "LoadAverage.h"

#include "chat/VoiceChat.h"
#include "chat/views/Waveform.h"
#include "platform/Defaults.h"
#include "voice/PocketSphinxRecognizer.h"
#include "voice/QtAudioInput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>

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

// The microphone, noting when it last handed over a buffer with speech in
// it: the end of speech as the recogniser meets it, after the sink, the
// monitor and the capture have added their delays.
class TimedInput final : public AudioInput {
public:
    explicit TimedInput(const QElapsedTimer& clock) : m_clock(clock) {}
    Start start(Buffers buffers) override {
        return m_input.start([this, buffers = std::move(buffers)](const qint16* samples, qsizetype count) {
            if (VoiceChat::rmsLevel(samples, count) > kSpeechLevel)
                m_lastSpeech = m_clock.elapsed();
            buffers(samples, count);
        });
    }
    void stop() override { m_input.stop(); }
    // Milliseconds on the clock; -1 before any speech.
    qint64 lastSpeech() const { return m_lastSpeech; }
    void reset() { m_lastSpeech = -1; }

private:
    // Above the flite phrase's pauses between words, well below its words.
    static constexpr double kSpeechLevel = 0.15;
    QtAudioInput m_input;
    const QElapsedTimer& m_clock;
    std::atomic<qint64> m_lastSpeech{-1};
};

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
    QElapsedTimer clock;
    clock.start();
    auto timed = std::make_unique<TimedInput>(clock);
    TimedInput* input = timed.get();
    VoiceChat::Backends backends;
    backends.input = std::move(timed);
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
    qint64 lastChange = -1;
    // The last change heard while capturing: each one restarts the silence
    // countdown.
    QObject::connect(&voice, &VoiceChat::transcriptChanged, &voice, [&] {
        if (voice.isListening())
            lastChange = clock.elapsed();
    });
    double accuracy = 0;
    QList<double> latencies;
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
        qint64 finalAt = 0;
        input->reset();
        lastChange = input->lastSpeech();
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
        const qint64 started = clock.elapsed();
        qint64 listenedMs = 0;
        while (!done && clock.elapsed() - started < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (voice.isListening())
                listenedMs = clock.elapsed() - started;
        }
        play.waitForFinished(10000);
        const double cpu = threadSeconds(QStringLiteral("Kestro speech recognition")) - cpuBefore;
        // Without a final text (nothing heard) the dictation still ended.
        if (!done)
            finalAt = clock.elapsed();
        const double a = wordAccuracy(phrase, heard);
        accuracy += a;
        // From the last buffer with speech that capture handed over to the
        // text: what the user waits for once they stop speaking. The file's
        // end, from paplay's start, also counts the playback's own delay.
        const double fromCapture = input->lastSpeech() >= 0 ? double(finalAt - input->lastSpeech()) / 1000 : -1;
        if (done && fromCapture >= 0)
            latencies.append(fromCapture);
        std::printf("dictation: \"%s\" heard \"%s\" (%.0f%% of words); speech end to text %.2f s (last partial "
                    "text %.2f s after it; %.2f s from the file's end); recogniser %.0f%% of a core "
                    "while listening; load %.1f\n",
                    qPrintable(phrase), qPrintable(heard), a * 100, fromCapture,
                    double(lastChange - input->lastSpeech()) / 1000,
                    double(finalAt - started) / 1000 - speechEnds,
                    listenedMs > 0 ? 100 * cpu / (double(listenedMs) / 1000) : 0.0, loadAverage());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("dictation: word accuracy %.0f%% over %lld phrases with the language model; speech end to text "
                "median %.2f s, worst %.2f s\n",
                100 * accuracy / double(phrases.size()), qlonglong(phrases.size()),
                latencies.isEmpty() ? -1.0 : latencies[latencies.size() / 2],
                latencies.isEmpty() ? -1.0 : latencies.last());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (runSelectedBenchmarks(argc, argv) != 0)
        return 1;
    dictationFigures();
    return 0;
}
