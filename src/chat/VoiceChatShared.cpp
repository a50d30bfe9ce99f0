// The process's voice on the desktop's own microphone and speech engines.
#include "chat/VoiceChat.h"

#include "platform/Defaults.h"
#include "platform/MediaParts.h"

#include <QCoreApplication>
#include <QLocale>

namespace kestro {

namespace {

// Each backend stands in for the desktop's own, made on its first real
// use: the media libraries, the capture and decoding threads and the
// connection to the speech service come with the first dictation or
// utterance, not with the first chat. What only ends something does not
// make it.

class MicrophoneWhenUsed final : public AudioInput {
public:
    Start start(Buffers buffers) override {
        if (!m_input)
            m_input = MediaParts::get().audioInput();
        return m_input->start(std::move(buffers));
    }
    void stop() override {
        if (m_input)
            m_input->stop();
    }

private:
    std::unique_ptr<AudioInput> m_input;
};

class RecognizerWhenUsed final : public Recognizer {
public:
    bool isAvailable() const override { return made().isAvailable(); }
    void start(quint64 generation, Results results) override { made().start(generation, std::move(results)); }
    // From the capture thread, which starts only after start() made it.
    void append(const qint16* samples, qsizetype count) override {
        if (m_recognizer)
            m_recognizer->append(samples, count);
    }
    void endAudio() override {
        if (m_recognizer)
            m_recognizer->endAudio();
    }
    void cancel() override {
        if (m_recognizer)
            m_recognizer->cancel();
    }

private:
    Recognizer& made() const {
        if (!m_recognizer)
            m_recognizer = MediaParts::get().recognizer();
        return *m_recognizer;
    }
    mutable std::unique_ptr<Recognizer> m_recognizer;
};

class SynthWhenUsed final : public Synth {
public:
    QList<VoiceCandidate> voices() const override { return made().voices(); }
    bool isSpeaking() const override { return m_synth && m_synth->isSpeaking(); }
    void speak(const QString& text, const QString& voice, const QString& language) override {
        made().speak(text, voice, language);
    }
    void stop() override {
        if (m_synth)
            m_synth->stop();
    }

private:
    Synth& made() const {
        if (!m_synth) {
            m_synth = MediaParts::get().synth();
            m_synth->onFinish = [this](bool cancelled) {
                if (onFinish)
                    onFinish(cancelled);
            };
        }
        return *m_synth;
    }
    // Goes before the onFinish its reports reach (the base's).
    mutable std::unique_ptr<Synth> m_synth;
};

} // namespace

VoiceChat& VoiceChat::shared() {
    static VoiceChat* voice = [] {
        Backends backends;
        backends.input = std::make_unique<MicrophoneWhenUsed>();
        backends.recognizer = std::make_unique<RecognizerWhenUsed>();
        backends.synth = std::make_unique<SynthWhenUsed>();
        backends.languages = QLocale::system().uiLanguages();
        // Lives as long as the application object.
        return new VoiceChat(std::move(backends), Defaults::standard(), QCoreApplication::instance());
    }();
    return *voice;
}

} // namespace kestro
