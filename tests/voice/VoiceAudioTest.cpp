#include "chat/VoiceChat.h"
#include "platform/Defaults.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/QtAudioInput.h"
#include "platform/QtSynth.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// One server for the whole program: Qt's audio stays with the server it
// first reached.
std::unique_ptr<test::PulseServer>& server() {
    static std::unique_ptr<test::PulseServer> s;
    return s;
}

test::PulseServer& pulse() {
    if (!server()) {
        server() = std::make_unique<test::PulseServer>(true);
        server()->useInThisProcess();
    }
    return *server();
}

// Ends the server when the program ends.
struct PulseEnvironment : testing::Environment {
    void TearDown() override { server().reset(); }
};
const auto* const kPulse = testing::AddGlobalTestEnvironment(new PulseEnvironment);

const char* const kGrammar =
    "#JSGF V1.0;\n"
    "grammar commands;\n"
    "public <command> = run the tests | open the file | show me the changes | hello world;\n";

VoiceChat::Backends dictation(const QString& grammar) {
    VoiceChat::Backends b;
    b.input = std::make_unique<QtAudioInput>();
    b.recognizer = std::make_unique<PocketSphinxRecognizer>(
        PocketSphinxRecognizer::Options{QStringLiteral(KESTRO_POCKETSPHINX_MODEL_DIR), grammar});
    return b;
}

} // namespace

TEST(VoiceAudio, DictatesAPhrasePlayedIntoTheSink) {
    ASSERT_TRUE(pulse().isReady());
    test::TempHome home;
    const QString grammar = home.write(QStringLiteral("commands.gram"), kGrammar);
    const QString wav = home.file(QStringLiteral("phrase.wav"));
    ASSERT_TRUE(test::renderPhrase(QStringLiteral("run the tests"), wav));

    VoiceChat voice(dictation(grammar), Defaults::domain(QStringLiteral("voice-audio")));
    double loudest = 0;
    QStringList partials;
    QObject::connect(&voice, &VoiceChat::levelChanged, [&](double level) { loudest = std::max(loudest, level); });
    QObject::connect(&voice, &VoiceChat::transcriptChanged, [&](const QString& text) {
        if (voice.isListening())
            partials << text;
    });
    QStringList heard;
    voice.startListening([&](const QString& text) { heard << text; });
    ASSERT_FALSE(voice.problem()) << voice.problem()->toStdString();
    EXPECT_TRUE(voice.isListening());

    QProcess play;
    play.setProcessEnvironment(pulse().environment());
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
    EXPECT_EQ(voice.problem().value_or(QString()),
              QStringLiteral("No microphone found. Connect one, or pick an input in System Settings \u203A Sound."));
    EXPECT_FALSE(voice.isListening());
}

TEST(VoiceAudio, NoInputSourceIsNoMicrophone) {
    test::PulseServer bare(false);
    ASSERT_TRUE(bare.isReady());
    auto child = test::startSelf(QStringLiteral("VoiceAudio.DISABLED_NoInputChild"), bare.environment());
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
}

TEST(QtSynth, PiecesBreakAfterSentencesClausesLinesAndTenWords) {
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("Done. It works, mostly!\nNext: tests")),
              (QStringList{"Done.", "It works,", "mostly!", "Next:", "tests"}));
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("a b c d e f g h i j k l"), 10),
              (QStringList{"a b c d e f g h i j", "k l"}));
    EXPECT_EQ(QtSynth::pieces(QStringLiteral("version 1.5 is out")), QStringList{"version 1.5 is out"});
    EXPECT_TRUE(QtSynth::pieces(QStringLiteral(" \n ")).isEmpty());
}
