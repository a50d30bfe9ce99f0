/*
 * Runs VoiceChat with its audio backends against a PulseAudio server, using one sink as a
 * loopback. For dictation, paplay plays a rendered phrase into the sink while VoiceChat listens,
 * and the recognised text comes back through the startListening callback. For reading aloud,
 * VoiceChat speaks through QtSynth while Recorder captures the sink's monitor, so the tests judge
 * speech by its level and not by its words. Listening or recording has to begin before the sound
 * does. The last test checks how text is split for speech and needs no sound.
 */
#include "chat/VoiceChat.h"
#include "platform/Defaults.h"
#include "voice/PocketSphinxRecognizer.h"
#include "voice/QtAudioInput.h"
#include "voice/QtSynth.h"
#include "support/ProgramPulse.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

using namespace kestro;

namespace {

const auto* const kPulse = test::registerProgramPulse(false);

// The speech-dispatchers running with `home` as their home folder, which
// only this test's process hands on when it has one started.
std::set<qint64> speechDispatchers(const QByteArray& home) {
    std::set<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // /proc also holds folders such as "sys" that are no process; their names fail the
        // conversion.
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // Linux keeps 15 characters of a process name, so "speech-dispatcher" reads
        // "speech-dispatch" here. The environment is a list of entries separated by NUL bytes, and
        // comparing whole entries keeps /tmp/a from matching /tmp/ab. A process that ended since
        // the listing fails to open and is skipped.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "speech-dispatch" &&
            environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains("HOME=" + home))
            pids.insert(pid);
    }
    return pids;
}

// Ends, by process id, any speech-dispatcher that the speech engine
// started for this test (it runs on in the background otherwise). Made
// while the test's temporary home is HOME.
struct SpeechDispatcherGuard {
    // Read at construction, so the destructor still looks for the right folder if HOME has changed
    // by then.
    QByteArray home = qgetenv("HOME");
    ~SpeechDispatcherGuard() {
        for (qint64 pid : speechDispatchers(home))
            ::kill(pid_t(pid), SIGTERM);
    }
};

const char* const kGrammar =
    "#JSGF V1.0;\n"
    "grammar commands;\n"
    "public <command> = run the tests | open the file | show me the changes | hello world;\n";

VoiceChat::Backends dictation(const QString& grammar) {
    VoiceChat::Backends b;
    b.input = std::make_unique<QtAudioInput>();
    // An empty grammar is passed by the test that expects no microphone. No synth is set, so these
    // backends serve dictation alone.
    b.recognizer = std::make_unique<PocketSphinxRecognizer>(
        PocketSphinxRecognizer::Options{QStringLiteral(KESTRO_POCKETSPHINX_MODEL_DIR), grammar});
    return b;
}

// Records the sink's monitor while it lives.
class Recorder {
public:
    Recorder() {
        m_process.setProcessEnvironment(test::programPulse().environment());
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=kestro_null.monitor"), QStringLiteral("--raw"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1")});
        m_process.waitForStarted(10000);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_data += m_process.readAllStandardOutput(); });
    }
    // Ending parec here, in the destructor's body, means m_data still exists if last output
    // arrives during the wait; as the later member it is destroyed before m_process.
    ~Recorder() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The loudest level of the recording so far, buffer by buffer.
    double loudest() const {
        // A peak over blocks, so silence before the speech doesn't dilute it. It can't fall as the
        // recording grows, which lets tests poll it.
        double top = 0;
        const auto* s = reinterpret_cast<const qint16*>(m_data.constData());
        const qsizetype n = m_data.size() / 2;
        // 1024 samples are 64 ms at 16000 Hz. A tail shorter than that waits for more data: 5000
        // bytes are 2500 samples, giving blocks at 0 and 1024 and leaving 452 samples out. Under
        // 1024 samples the result is 0.
        for (qsizetype at = 0; at + 1024 <= n; at += 1024)
            top = std::max(top, VoiceChat::rmsLevel(s + at, 1024));
        return top;
    }
    void clear() { m_data.clear(); }

private:
    QProcess m_process;
    QByteArray m_data;
};

} // namespace

TEST(VoiceAudio, DictatesAPhrasePlayedIntoTheSink) {
    ASSERT_TRUE(test::programPulse().isReady());
    test::TempHome home;
    const QString grammar = home.write(QStringLiteral("commands.gram"), kGrammar);
    const QString wav = home.file(QStringLiteral("phrase.wav"));
    ASSERT_TRUE(test::renderPhrase(QStringLiteral("run the tests"), wav));

    VoiceChat voice(dictation(grammar), Defaults::domain(QStringLiteral("voice-audio")));
    double loudest = 0;
    QStringList partials;
    QObject::connect(&voice, &VoiceChat::levelChanged, [&](double level) { loudest = std::max(loudest, level); });
    // Text that arrives once listening has ended is not counted, so partials holds what was shown
    // while the phrase was still being heard.
    QObject::connect(&voice, &VoiceChat::transcriptChanged, [&](const QString& text) {
        if (voice.isListening())
            partials << text;
    });
    QStringList heard;
    // Listening starts before paplay, or the beginning of the phrase could be missed.
    voice.startListening([&](const QString& text) { heard << text; });
    // The message after << is evaluated on failure alone, when problem() does hold a value to
    // dereference.
    ASSERT_FALSE(voice.problem()) << voice.problem()->toStdString();
    EXPECT_TRUE(voice.isListening());

    QProcess play;
    play.setProcessEnvironment(test::programPulse().environment());
    play.start(QStringLiteral("paplay"), {QStringLiteral("--device=kestro_null"), wav});
    ASSERT_TRUE(test::waitFor([&] { return !heard.isEmpty(); }, 60000));
    play.waitForFinished(30000);
    EXPECT_EQ(heard, QStringList{"run the tests"});
    EXPECT_FALSE(partials.isEmpty());
    EXPECT_GT(loudest, 0.3);
    EXPECT_FALSE(voice.isListening());
}

// Run by the next test in a process of its own, on a server with no device.
TEST(VoiceAudio, DISABLED_NoInputChild) {
    VoiceChat voice(dictation(QString()), Defaults::domain(QStringLiteral("voice-audio")));
    voice.startListening([](const QString&) {});
    // With no problem set, value_or gives an empty string and the comparison fails, where
    // dereferencing would be undefined.
    EXPECT_EQ(voice.problem().value_or(QString()),
              QStringLiteral("No microphone found. Connect one, or pick an input in your sound settings (PulseAudio or "
                        "PipeWire)."));
    EXPECT_FALSE(voice.isListening());
}

TEST(VoiceAudio, NoInputSourceIsNoMicrophone) {
    test::PulseServer bare(false);
    ASSERT_TRUE(bare.isReady());
    // The child gets the bare server through its environment, and bare stays in scope until the
    // child has finished. On failure the child's output becomes the message.
    auto child = test::startSelf(QStringLiteral("VoiceAudio.DISABLED_NoInputChild"), bare.environment());
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
}

// The member order matters. The temporary home comes first, so dispatchers reads it as HOME.
// Destruction runs the other way: the recorder stops, then the dispatchers are ended, and the home
// goes last.
class ReadAloud : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::programPulse().isReady());
        VoiceChat::Backends b;
        auto synth = std::make_unique<QtSynth>();
        // Taken before the move below, which leaves synth null.
        engine = synth->engineName();
        b.synth = std::move(synth);
        voice = std::make_unique<VoiceChat>(std::move(b), Defaults::domain(QStringLiteral("voice-audio")));
        if (engine.isEmpty())
            GTEST_SKIP() << "no speech engine can speak here";
    }
    // Runs after skipped tests too, and drops the voice before the guard ends the dispatcher it
    // may be talking to.
    void TearDown() override { voice.reset(); }

    test::TempHome home;
    SpeechDispatcherGuard dispatchers;
    QString engine;
    std::unique_ptr<VoiceChat> voice;
    Recorder recorder;
};

TEST_F(ReadAloud, SpeaksAReplyToItsEnd) {
    int thens = 0;
    voice->speak(QStringLiteral("## Done\nThe **tests** pass now. Nothing else changed."), [&] { ++thens; });
    EXPECT_TRUE(voice->isSpeaking());
    ASSERT_TRUE(test::waitFor([&] { return !voice->isSpeaking(); }, 60000)) << engine.toStdString();
    EXPECT_EQ(thens, 1);
    // The recording can lag behind the engine's report of the end, so the level gets time to
    // arrive.
    ASSERT_TRUE(test::waitFor([&] { return recorder.loudest() > 0.2; }, 10000)) << recorder.loudest();
}

TEST_F(ReadAloud, StopHalfwayDropsThen) {
    int thens = 0;
    voice->speak(QStringLiteral("This is a rather long reply that goes on for a while, so that there is time to stop "
                                "it in the middle of a sentence, long before it could reach its end."),
                 [&] { ++thens; });
    // Waiting for audible sound makes sure the stop falls in the middle of speech, not before the
    // engine has begun.
    ASSERT_TRUE(test::waitFor([&] { return recorder.loudest() > 0.2; }, 60000));
    voice->stopSpeaking();
    EXPECT_FALSE(voice->isSpeaking());
    // Whatever the engine still reports of it runs nothing: the next reply
    // begins only once the engine reported the end of the stopped one.
    int nexts = 0;
    voice->speak(QStringLiteral("Next."), [&] { ++nexts; });
    // Judged by the callback, since the recorder's peak still includes the stopped reply.
    ASSERT_TRUE(test::waitFor([&] { return nexts == 1; }, 60000)) << engine.toStdString();
    EXPECT_EQ(thens, 0);
    EXPECT_FALSE(voice->isSpeaking());
}

// A newer reply cuts the older one while the engine reads it, and is read
// to its end.
TEST_F(ReadAloud, NewerReplyEndsTheOlder) {
    int older = 0, newer = 0;
    voice->speak(QStringLiteral("The first reply is long enough to be cut short by the second one, which follows."),
                 [&] { ++older; });
    // The older reply must be audible first, or the newer one would replace something not yet
    // being read.
    ASSERT_TRUE(test::waitFor([&] { return recorder.loudest() > 0.2; }, 60000));
    voice->speak(QStringLiteral("The second reply."), [&] { ++newer; });
    EXPECT_TRUE(voice->isSpeaking());
    ASSERT_TRUE(test::waitFor([&] { return newer == 1; }, 60000)) << engine.toStdString();
    EXPECT_EQ(older, 0);
    EXPECT_FALSE(voice->isSpeaking());
}

TEST(QtSynth, PiecesBreakAfterSentencesClausesLinesAndTenWords) {
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("Done. It works, mostly!\nNext: tests")),
              (QStringList{"Done.", "It works,", "mostly!", "Next:", "tests"}));
    // Twelve words with a limit of ten give a piece of ten and a piece of two.
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("a b c d e f g h i j k l"), 10),
              (QStringList{"a b c d e f g h i j", "k l"}));
    // The dot in 1.5 has no space after it and ends no sentence.
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("version 1.5 is out")), QStringList{"version 1.5 is out"});
    // Blank text gives no pieces at all, not one empty piece.
    EXPECT_TRUE(QtSynth::pieces(QStringLiteral(" \n ")).isEmpty());
}
