#pragma once

#include "chat/ChatVoice.h"
#include "platform/AudioInput.h"
#include "platform/OneShotTimer.h"
#include "platform/Recognizer.h"
#include "platform/Synth.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class Defaults;

// The chat's voice, both ways: dictation (the microphone is captured,
// recognised and handed over as text once the speaker stops) and read-aloud
// (a reply made speakable and spoken with the best installed voice). One
// dictation and one utterance at a time; starting either ends the other.
//
// A dictation ends 1.5 s after the transcript last changed, or 8 s after it
// began when nothing was heard, or on finish(); its text then reaches the
// callback once the recogniser's final result arrives, at the latest 0.7 s
// later. Every dictation has its own generation: results, levels and timers
// of an older one never touch a newer one. An utterance that has not ended
// by speakingLimit() is stopped and reported as a problem.
//
// It is the voice service of the chat's bridge (ChatVoice): installed with
// ChatVoice::setVoice, it dictates into a chat's draft and reads finished
// replies aloud in a spoken conversation.
//
// Main thread only. The capture thread only hands buffers to the recogniser
// and measures their level.
class VoiceChat : public QObject, public ChatVoice::Voice {
    Q_OBJECT
public:
    using VoiceCandidate = kestro::VoiceCandidate;
    using TimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

    // What a VoiceChat runs on. Absent parts: no microphone, no recogniser,
    // silence.
    struct Backends {
        std::unique_ptr<AudioInput> input;
        std::unique_ptr<Recognizer> recognizer;
        std::unique_ptr<Synth> synth;
        TimerFactory timers;
        // The user's preferred languages, first first.
        QStringList languages;
    };

    static constexpr std::chrono::milliseconds kSilenceTimeout{1500};
    static constexpr std::chrono::milliseconds kInitialTimeout{8000};
    static constexpr std::chrono::milliseconds kHandOver{700};
    // Beside twice its text's speaking time, how long an utterance may take
    // before the voice reports that no sound came out.
    static constexpr std::chrono::milliseconds kSpeakingGrace{8000};

    // The process's one instance on the desktop's microphone, PocketSphinx
    // and Qt's speech engine, keeping its switch in Defaults::standard().
    static VoiceChat& shared();

    // `settings` keeps "voiceConversationMode".
    VoiceChat(Backends backends, Defaults& settings, QObject* parent = nullptr);
    ~VoiceChat() override;

    bool isListening() const { return m_listening; }
    bool isSpeaking() const { return m_speaking; }
    const QString& transcript() const { return m_transcript; }
    double level() const { return m_level; }
    bool conversationMode() const override { return m_conversationMode; }
    // Stores the switch, also when it is unchanged.
    void setConversationMode(bool on);
    const std::optional<QString>& problem() const { return m_problem; }

    // Begins a dictation; `onFinal` receives its text once, when not blank.
    void startListening(std::function<void(const QString&)> onFinal) override;
    // Stops capturing now and hands the text over shortly. Nothing unless
    // listening.
    void finish();
    // Reads `markdown` aloud; `then` runs once it was spoken to its end
    // (never when it was stopped or replaced).
    void speak(const QString& markdown, std::function<void()> then = {}) override;
    // Silences the voice at once, dropping `then`.
    void stopSpeaking();

    // The speech form of a reply: code announced, links by their text,
    // markup gone, headings ending in a full stop. May be empty.
    static QString speakableText(const QString& markdown);
    // The candidate for `language` ("en_GB", "de"): highest quality first,
    // then the exact region; the earlier one on a tie; none when no
    // candidate speaks the language.
    static std::optional<VoiceCandidate> bestVoice(const QList<VoiceCandidate>& candidates, const QString& language);
    // The voice to speak `language` with among the synth's: an identifier,
    // or empty for the engine's own choice for that language.
    QString preferredVoice(const QString& language) const;
    // The level of a buffer of 16-bit samples, 0 to 1: −50 dBFS and below
    // read 0, full scale 1, linear in decibels between.
    static double rmsLevel(const qint16* samples, qsizetype count);
    // How long reading `text` (speakable text) aloud may take.
    static std::chrono::milliseconds speakingLimit(const QString& text);

Q_SIGNALS:
    void listeningChanged(bool listening);
    void speakingChanged(bool speaking);
    void transcriptChanged(const QString& transcript);
    void levelChanged(double level);
    void conversationModeChanged(bool on);
    void problemChanged();

private:
    void begin(quint64 generation);
    void handle(const std::optional<QString>& text, bool isFinal, bool failed);
    void takeLevel(quint64 generation, double level);
    void armSilenceTimer(std::chrono::milliseconds after);
    void tearDownAudio();
    void deliver();
    void report(const QString& message);
    void didFinishSpeaking(bool cancelled);

    void setListening(bool on);
    void setSpeaking(bool on);
    void setTranscript(const QString& text);
    void setLevel(double level);
    void setProblem(std::optional<QString> problem);

    Backends m_backends;
    Defaults& m_settings;
    std::unique_ptr<OneShotTimer> m_silenceTimer;
    std::unique_ptr<OneShotTimer> m_finishTimer;
    std::unique_ptr<OneShotTimer> m_speechTimer;
    bool m_listening = false;
    bool m_speaking = false;
    bool m_capturing = false;
    bool m_recognizing = false;
    QString m_transcript;
    double m_level = 0;
    bool m_conversationMode = false;
    std::optional<QString> m_problem;
    std::function<void(const QString&)> m_onFinal;
    std::function<void()> m_afterSpeaking;
    quint64 m_generation = 0;
};

} // namespace kestro
