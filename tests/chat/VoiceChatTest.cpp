#include "chat/VoiceChat.h"
#include "platform/Defaults.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

struct FakeInput final : AudioInput {
    Start answer = Start::Started;
    Buffers buffers;
    int starts = 0;
    Start start(Buffers b) override {
        ++starts;
        if (answer == Start::Started)
            buffers = std::move(b);
        return answer;
    }
    void stop() override { buffers = nullptr; }
};

struct FakeRecognizer final : Recognizer {
    bool available = true;
    quint64 generation = 0;
    Results results;
    qsizetype samples = 0;
    bool ended = false;
    bool isAvailable() const override { return available; }
    void start(quint64 g, Results r) override {
        generation = g;
        results = std::move(r);
        ended = false;
    }
    void append(const qint16*, qsizetype count) override { samples += count; }
    void endAudio() override { ended = true; }
    void cancel() override {}
    // What the engine would hand back, under the dictation it belongs to.
    void say(const QString& text, bool isFinal = false, std::optional<quint64> g = {}) {
        results(g.value_or(generation), text, isFinal, false);
    }
};

struct FakeSynth final : Synth {
    QList<VoiceCandidate> installed;
    bool speaking = false;
    QStringList spoken;
    QString voice;
    QList<VoiceCandidate> voices() const override { return installed; }
    bool isSpeaking() const override { return speaking; }
    void speak(const QString& text, const QString& v, const QString&) override {
        speaking = true;
        spoken << text;
        voice = v;
    }
    void stop() override {
        if (!speaking)
            return;
        speaking = false;
        if (onFinish)
            onFinish(true);
    }
    void reachEnd() {
        speaking = false;
        onFinish(false);
    }
};

struct Rig {
    test::TempHome home;
    // In steps of 100 ms, so that timers fire in their order.
    test::ManualClock clock{std::chrono::milliseconds(100)};
    FakeInput* input = new FakeInput;
    FakeRecognizer* recognizer = new FakeRecognizer;
    FakeSynth* synth = new FakeSynth;
    Defaults& settings = Defaults::domain(QStringLiteral("voice-test"));
    std::unique_ptr<VoiceChat> voice;
    QStringList heard;

    Rig() { make(); }
    void make() {
        VoiceChat::Backends b;
        b.input.reset(input);
        b.recognizer.reset(recognizer);
        b.synth.reset(synth);
        b.timers = clock.timers();
        b.languages = {QStringLiteral("en-GB")};
        voice = std::make_unique<VoiceChat>(std::move(b), settings);
    }
    void listen() {
        voice->startListening([this](const QString& text) { heard << text; });
    }
    void feed(qint16 amplitude) {
        std::vector<qint16> buffer(AudioInput::kBufferFrames, amplitude);
        for (size_t i = 1; i < buffer.size(); i += 2)
            buffer[i] = qint16(-amplitude);
        input->buffers(buffer.data(), qsizetype(buffer.size()));
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace

TEST(VoiceChat, NothingSaidEndsAfterEightSecondsQuietly) {
    Rig rig;
    rig.listen();
    EXPECT_TRUE(rig.voice->isListening());
    rig.clock.advance(7900ms);
    EXPECT_TRUE(rig.voice->isListening());
    rig.clock.advance(100ms);
    EXPECT_FALSE(rig.voice->isListening());
    EXPECT_TRUE(rig.recognizer->ended);
    rig.clock.advance(1s);
    EXPECT_TRUE(rig.heard.isEmpty());
    EXPECT_FALSE(rig.voice->problem());
}

TEST(VoiceChat, OneWordEndsAfterSilenceAndIsHandedOver) {
    Rig rig;
    rig.listen();
    rig.clock.advance(2s);
    rig.recognizer->say(QStringLiteral("hello"));
    EXPECT_EQ(rig.voice->transcript(), "hello");
    // A partial that repeats the transcript does not restart the countdown.
    rig.clock.advance(1s);
    rig.recognizer->say(QStringLiteral("hello"));
    rig.clock.advance(500ms);
    EXPECT_FALSE(rig.voice->isListening());
    EXPECT_TRUE(rig.heard.isEmpty());
    rig.clock.advance(700ms);
    EXPECT_EQ(rig.heard, QStringList{"hello"});
    // The transcript stays until the next dictation begins.
    EXPECT_EQ(rig.voice->transcript(), "hello");
}

TEST(VoiceChat, FinalResultHandsOverAtOnce) {
    Rig rig;
    rig.listen();
    rig.recognizer->say(QStringLiteral("hello"));
    rig.clock.advance(1500ms);
    rig.recognizer->say(QStringLiteral(" hello there \n"), true);
    EXPECT_EQ(rig.heard, QStringList{"hello there"});
    // A late result of that dictation changes nothing.
    const quint64 old = rig.recognizer->generation;
    rig.recognizer->say(QStringLiteral("stale"), true, old);
    EXPECT_EQ(rig.voice->transcript(), " hello there \n");
    EXPECT_EQ(rig.heard.size(), 1);
}

TEST(VoiceChat, NewDictationHandsTheOldTextToTheOldCallback) {
    Rig rig;
    QStringList first, second;
    // The earlier dictation waits for its final text.
    rig.voice->startListening([&](const QString& t) { first << t; });
    rig.recognizer->say(QStringLiteral("one"));
    rig.voice->finish();
    rig.voice->startListening([&](const QString& t) { second << t; });
    EXPECT_EQ(first, QStringList{"one"});
    EXPECT_TRUE(rig.voice->isListening());
    EXPECT_TRUE(rig.voice->transcript().isEmpty());
    // Started while still listening: the text goes over at once.
    rig.recognizer->say(QStringLiteral("two"));
    rig.listen();
    EXPECT_EQ(second, QStringList{"two"});
    rig.clock.advance(2s);
    EXPECT_EQ(first.size() + second.size(), 2);
}

TEST(VoiceChat, LevelRisesAtOnceAndFallsSmoothly) {
    Rig rig;
    rig.listen();
    const auto amplitude = [](double level) { return qint16(std::lround(32768 * std::pow(10, (level * 50 - 50) / 20))); };
    rig.feed(amplitude(0.1));
    EXPECT_NEAR(rig.voice->level(), 0.1, 1e-3);
    rig.feed(amplitude(0.6));
    EXPECT_NEAR(rig.voice->level(), 0.6, 1e-3);
    rig.feed(amplitude(0.1));
    EXPECT_NEAR(rig.voice->level(), 0.5, 1e-3);
    rig.feed(amplitude(0.1));
    EXPECT_NEAR(rig.voice->level(), 0.42, 1e-3);
    EXPECT_EQ(rig.recognizer->samples, 4 * AudioInput::kBufferFrames);
    // A level that arrives after the dictation ended is dropped.
    auto buffers = rig.input->buffers;
    rig.voice->finish();
    std::vector<qint16> loud(AudioInput::kBufferFrames, 30000);
    buffers(loud.data(), qsizetype(loud.size()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rig.voice->level(), 0);
}

TEST(VoiceChat, StartFailuresSetTheProblem) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        QString problem;
    } cases[] = {
        {"no model", [](Rig& r) { r.recognizer->available = false; },
         QStringLiteral("Dictation isn\u2019t available right now. Check your internet connection or try again in a "
                        "moment.")},
        {"no device", [](Rig& r) { r.input->answer = AudioInput::Start::NoDevice; },
         QStringLiteral("No microphone found. Connect one, or pick an input in your sound settings (PulseAudio or "
                        "PipeWire).")},
        {"no start", [](Rig& r) { r.input->answer = AudioInput::Start::Failed; },
         QStringLiteral("Kestro couldn\u2019t start the microphone.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        rig.listen();
        EXPECT_FALSE(rig.voice->isListening());
        EXPECT_EQ(rig.voice->problem().value_or(QString()), c.problem);
        // The next attempt clears it.
        rig.recognizer->available = true;
        rig.input->answer = AudioInput::Start::Started;
        rig.listen();
        EXPECT_FALSE(rig.voice->problem());
        EXPECT_TRUE(rig.voice->isListening());
    }
}

TEST(VoiceChat, SpeakRunsThenOnlyAtTheEnd) {
    Rig rig;
    int thens = 0;
    // Nothing to say: `then` at once.
    rig.voice->speak(QStringLiteral("```\ncode\n```\n\n   "), [&] { ++thens; });
    EXPECT_EQ(rig.voice->speakableText(QStringLiteral("```\ncode\n```\n\n   ")), "Code omitted.");
    rig.voice->speak(QStringLiteral("  \n"), [&] { ++thens; });
    EXPECT_EQ(thens, 1);
    EXPECT_FALSE(rig.voice->isSpeaking());

    rig.voice->speak(QStringLiteral("**Done.** Two *files* changed."), [&] { ++thens; });
    EXPECT_TRUE(rig.voice->isSpeaking());
    EXPECT_EQ(rig.synth->spoken.last(), "Done. Two files changed.");
    rig.synth->reachEnd();
    EXPECT_FALSE(rig.voice->isSpeaking());
    EXPECT_EQ(thens, 2);

    // Stopped: no `then`.
    rig.voice->speak(QStringLiteral("Again."), [&] { ++thens; });
    rig.voice->stopSpeaking();
    EXPECT_FALSE(rig.voice->isSpeaking());
    // Replaced by a newer utterance: the older `then` never runs.
    rig.voice->speak(QStringLiteral("Older."), [&] { thens += 10; });
    rig.voice->speak(QStringLiteral("Newer."), [&] { thens += 100; });
    EXPECT_TRUE(rig.voice->isSpeaking());
    rig.synth->reachEnd();
    EXPECT_EQ(thens, 102);
}

// Without a sound output the engine may never finish an utterance: the voice
// gives up after its limit, says why, and a spoken conversation does not go on.
TEST(VoiceChat, AnUtteranceThatNeverEndsTimesOutWithAProblem) {
    Rig rig;
    int thens = 0;
    const QString text = QStringLiteral("A reply of a few words.");
    const auto limit = VoiceChat::speakingLimit(text);
    EXPECT_GT(limit, 2 * std::chrono::milliseconds(text.size() * 1000 / 20));
    rig.voice->speak(text, [&] { ++thens; });
    rig.clock.advance(limit - 200ms);
    EXPECT_TRUE(rig.voice->isSpeaking());
    EXPECT_FALSE(rig.voice->problem());
    rig.clock.advance(300ms);
    EXPECT_FALSE(rig.voice->isSpeaking());
    EXPECT_FALSE(rig.synth->speaking);
    EXPECT_EQ(thens, 0);
    const QString problem = rig.voice->problem().value_or(QString());
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Kestro couldn\u2019t read the reply aloud"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("PulseAudio or PipeWire"))) << problem.toStdString();
    // The next utterance starts clean, and one that ends in time is not reported.
    rig.voice->speak(text, [&] { ++thens; });
    EXPECT_FALSE(rig.voice->problem());
    rig.clock.advance(limit / 2);
    rig.synth->reachEnd();
    rig.clock.advance(limit);
    EXPECT_FALSE(rig.voice->problem());
    EXPECT_EQ(thens, 1);
}

TEST(VoiceChat, SpeakWhileListeningDeliversTheDictationFirst) {
    Rig rig;
    rig.listen();
    rig.recognizer->say(QStringLiteral("my question"));
    rig.voice->speak(QStringLiteral("An answer."));
    EXPECT_FALSE(rig.voice->isListening());
    EXPECT_TRUE(rig.voice->isSpeaking());
    rig.clock.advance(700ms);
    EXPECT_EQ(rig.heard, QStringList{"my question"});
    // And listening silences the voice.
    rig.listen();
    EXPECT_FALSE(rig.voice->isSpeaking());
    EXPECT_FALSE(rig.synth->speaking);
}

TEST(VoiceChat, ConversationModeIsStoredOnEveryWrite) {
    Rig rig;
    EXPECT_FALSE(rig.voice->conversationMode());
    rig.voice->setConversationMode(true);
    EXPECT_TRUE(rig.settings.boolValue(QStringLiteral("voiceConversationMode")));
    // Another instance turned it off meanwhile: writing the value this one
    // holds still stores it.
    ASSERT_TRUE(rig.settings.setValue(QStringLiteral("voiceConversationMode"), false));
    QSignalSpy changed(rig.voice.get(), &VoiceChat::conversationModeChanged);
    rig.voice->setConversationMode(true);
    EXPECT_TRUE(rig.settings.boolValue(QStringLiteral("voiceConversationMode")));
    EXPECT_EQ(changed.count(), 0);
    // A new instance starts from the stored value.
    rig.input = new FakeInput;
    rig.recognizer = new FakeRecognizer;
    rig.synth = new FakeSynth;
    rig.make();
    EXPECT_TRUE(rig.voice->conversationMode());
}

TEST(VoiceChat, SpeaksWithTheBestVoiceForTheFirstLanguage) {
    Rig rig;
    rig.synth->installed = {{"us", "en-US", 1}, {"gb", "en-GB", 1}, {"de", "de-DE", 1}};
    rig.voice->speak(QStringLiteral("Hello."));
    EXPECT_EQ(rig.synth->voice, "gb");
}

TEST(VoiceChat, BestVoice) {
    const VoiceCandidate usEnhanced{"us2", "en-US", 2}, gbDefault{"gb1", "en-GB", 1}, dePremium{"de3", "de-DE", 3},
        usDefault{"us1", "en-US", 1}, bare{"none", "", 3};
    struct Case {
        QList<VoiceCandidate> among;
        QString language;
        std::optional<QString> chosen;
    } cases[] = {
        {{usEnhanced, gbDefault, dePremium}, "en_GB", "us2"},
        {{usDefault, gbDefault}, "en_GB", "gb1"},
        {{usDefault, gbDefault}, "EN-us", "us1"},
        {{usDefault, {"us1b", "en-US", 1}}, "en-US", "us1"},
        {{usDefault, gbDefault}, "en", "us1"},
        {{dePremium, bare}, "en-US", std::nullopt},
        {{}, "en-US", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = VoiceChat::bestVoice(c.among, c.language);
        EXPECT_EQ(chosen ? std::optional(chosen->identifier) : std::nullopt, c.chosen) << c.language.toStdString();
    }
}

TEST(VoiceChat, RmsLevel) {
    std::vector<qint16> silence(1024, 0), square(1024), quiet(1024), loud(1024, 3277);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = i % 2 ? qint16(-32768) : qint16(32767);
        quiet[i] = i % 2 ? qint16(-103) : qint16(103);  // just under −50 dBFS
    }
    EXPECT_EQ(VoiceChat::rmsLevel(silence.data(), 1024), 0);
    EXPECT_EQ(VoiceChat::rmsLevel(nullptr, 0), 0);
    EXPECT_NEAR(VoiceChat::rmsLevel(square.data(), 1024), 1, 1e-4);
    EXPECT_EQ(VoiceChat::rmsLevel(quiet.data(), 1024), 0);
    EXPECT_NEAR(VoiceChat::rmsLevel(loud.data(), 1024), 0.6, 1e-3);  // −20 dBFS
}

TEST(VoiceChat, SpeakableText) {
    const struct {
        const char* markdown;
        const char* spoken;
    } cases[] = {
        // 1: a fenced block becomes one line; an unterminated one runs to the end.
        {"Look:\n```swift\nlet x = 1\n```\nDone.", "Look:\nCode omitted.\n\nDone."},
        {"Intro\n~~~~\nnever spoken\n~~~", "Intro\nCode omitted."},
        {"```\nlet a = 1\n", "Code omitted."},
        {"", ""},
        // 2: tags go, their content stays.
        {"a <kbd>Ctrl</kbd> b", "a Ctrl b"},
        // 3, 4, 5: images by their alt text, links by their text, URLs as "a link".
        {"![a cat](cat.png) here", "a cat here"},
        {"see [the docs](https://x.org/y) now", "see the docs now"},
        {"[https://x.org](https://x.org)", "a link"},
        {"go to https://example.com/a?b=c then", "go to a link then"},
        // 6: inline code loses its backticks.
        {"run `make test` now", "run make test now"},
        // 7: a thematic break is emptied.
        {"above\n\n---\n\nbelow", "above\n\nbelow"},
        // 8, 15, 16: a table is read as lists.
        {"| a | b |\n|---|---|\n| 1 | 2 |", "a, b\n\n1, 2"},
        // 9, 17: headings end in a full stop, unless they already end in punctuation.
        {"## Summary ##\nText", "Summary.\nText"},
        {"# Why?\nBecause", "Why?\nBecause"},
        // 10: quote marks go.
        {"> quoted\n>more", "quoted\nmore"},
        // 11: bullets, ordinals and task boxes go.
        {"- one\n* two\n3. three\n4) four\n- [x] done", "one\ntwo\nthree\nfour\ndone"},
        // 12, 13: emphasis goes, but not inside names or products.
        {"**bold** and __also__", "bold and also"},
        {"a *word* and snake_case_name and 2*3*4", "a word and snake_case_name and 2*3*4"},
        // 14: strikethrough loses its marks.
        {"~~old~~ new", "old new"},
        // 18, 19: blanks collapse, at most one empty line remains.
        {"a  \t b\n\n\n\n\nc\n\n", "a b\n\nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceChat::speakableText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.spoken))
            << c.markdown;
}
