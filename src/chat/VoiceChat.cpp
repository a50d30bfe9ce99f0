#include "chat/VoiceChat.h"

#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QPointer>

#include <cmath>

namespace kestro {

namespace {

const QString kConversationModeKey = QStringLiteral("voiceConversationMode");

const QString kUnavailable =
    QStringLiteral("Dictation isn\u2019t available right now. Check your internet connection or try again in a moment.");
const QString kNoMicrophone = QStringLiteral(
    "No microphone found. Connect one, or pick an input in your sound settings (PulseAudio or PipeWire).");
const QString kNoSound = QStringLiteral(
    "Kestro couldn\u2019t read the reply aloud: no sound came out. Check that speakers or headphones are "
    "connected and chosen in your sound settings (PulseAudio or PipeWire).");
const QString kMicrophoneFailed = QStringLiteral("Kestro couldn\u2019t start the microphone.");

} // namespace

VoiceChat::VoiceChat(Backends backends, Defaults& settings, QObject* parent)
    : QObject(parent), m_backends(std::move(backends)), m_settings(settings) {
    if (!m_backends.timers)
        m_backends.timers = [] { return OneShotTimer::create(); };
    m_silenceTimer = m_backends.timers();
    m_finishTimer = m_backends.timers();
    m_speechTimer = m_backends.timers();
    m_conversationMode = m_settings.boolValue(kConversationModeKey, false);
    if (m_backends.synth) {
        QPointer<VoiceChat> self(this);
        m_backends.synth->onFinish = [self](bool cancelled) {
            if (self)
                self->didFinishSpeaking(cancelled);
        };
    }
}

VoiceChat::~VoiceChat() {
    // The chats' bridge must not reach a voice that is gone.
    if (ChatVoice::voice() == this)
        ChatVoice::setVoice(nullptr);
    if (m_backends.input)
        m_backends.input->stop();
    if (m_backends.recognizer)
        m_backends.recognizer->cancel();
    if (m_backends.synth) {
        m_backends.synth->onFinish = nullptr;
        m_backends.synth->stop();
    }
}

void VoiceChat::setConversationMode(bool on) {
    // Stored on every write, an unchanged value included.
    warnIfFailed(lcChat, m_settings.setValue(kConversationModeKey, on), "store the conversation mode");
    if (m_conversationMode == on)
        return;
    m_conversationMode = on;
    Q_EMIT conversationModeChanged(on);
}

void VoiceChat::startListening(std::function<void(const QString&)> onFinal) {
    if (m_listening)
        finish();
    // The earlier dictation still waits for its final text: it goes to the
    // earlier callback now.
    if (m_finishTimer->isActive())
        deliver();
    if (m_speaking)
        stopSpeaking();
    setProblem(std::nullopt);
    m_onFinal = std::move(onFinal);
    const quint64 g = ++m_generation;
    // There is no microphone or speech permission to ask for on the
    // desktop: dictation is allowed at once.
    begin(g);
}

void VoiceChat::begin(quint64 g) {
    if (!m_backends.recognizer || !m_backends.recognizer->isAvailable())
        return report(kUnavailable);
    if (!m_backends.input)
        return report(kNoMicrophone);

    QPointer<VoiceChat> self(this);
    m_backends.recognizer->start(g, [self](quint64 g, const std::optional<QString>& text, bool isFinal, bool failed) {
        if (self && self->m_generation == g)
            self->handle(text, isFinal, failed);
    });
    m_recognizing = true;
    // Capture thread: one hand-over and one pass for the level per buffer;
    // the level reaches the state on this thread.
    Recognizer* recognizer = m_backends.recognizer.get();
    const AudioInput::Start started =
        m_backends.input->start([this, recognizer, g](const qint16* samples, qsizetype count) {
            recognizer->append(samples, count);
            const double level = rmsLevel(samples, count);
            QMetaObject::invokeMethod(this, [this, g, level] { takeLevel(g, level); }, Qt::QueuedConnection);
        });
    if (started != AudioInput::Start::Started) {
        m_backends.recognizer->cancel();
        m_recognizing = false;
        return report(started == AudioInput::Start::NoDevice ? kNoMicrophone : kMicrophoneFailed);
    }
    m_capturing = true;
    setTranscript(QString());
    setLevel(0);
    setListening(true);
    armSilenceTimer(kInitialTimeout);
}

void VoiceChat::takeLevel(quint64 g, double level) {
    if (g != m_generation || !m_listening)
        return;
    // Rises at once, falls smoothly.
    setLevel(level > m_level ? level : 0.2 * level + 0.8 * m_level);
}

void VoiceChat::handle(const std::optional<QString>& text, bool isFinal, bool failed) {
    if (text && !text->isEmpty() && *text != m_transcript) {
        setTranscript(*text);
        if (m_listening)
            armSilenceTimer(kSilenceTimeout);
    }
    if (isFinal || failed)
        deliver();
}

void VoiceChat::armSilenceTimer(std::chrono::milliseconds after) {
    QPointer<VoiceChat> self(this);
    m_silenceTimer->start(after, [self] {
        if (self)
            self->finish();
    });
}

void VoiceChat::finish() {
    if (!m_listening)
        return;
    tearDownAudio();
    if (m_recognizing)
        m_backends.recognizer->endAudio();
    m_finishTimer->stop();
    const quint64 g = m_generation;
    QPointer<VoiceChat> self(this);
    m_finishTimer->start(kHandOver, [self, g] {
        if (self && self->m_generation == g)
            self->deliver();
    });
}

void VoiceChat::tearDownAudio() {
    if (m_capturing) {
        m_backends.input->stop();
        m_capturing = false;
    }
    setListening(false);
    setLevel(0);
}

void VoiceChat::deliver() {
    tearDownAudio();
    m_silenceTimer->stop();
    m_finishTimer->stop();
    if (m_recognizing) {
        m_backends.recognizer->cancel();
        m_recognizing = false;
    }
    ++m_generation;
    const QString text = m_transcript.trimmed();
    std::function<void(const QString&)> onFinal = std::move(m_onFinal);
    m_onFinal = nullptr;
    if (onFinal && !text.isEmpty())
        onFinal(text);
}

void VoiceChat::report(const QString& message) {
    setProblem(message);
    m_onFinal = nullptr;
    setListening(false);
}

void VoiceChat::speak(const QString& markdown, std::function<void()> then) {
    if (m_listening)
        finish();
    if (m_backends.synth && m_backends.synth->isSpeaking())
        stopSpeaking();
    const QString text = speakableText(markdown);
    if (text.isEmpty() || !m_backends.synth) {
        if (then)
            then();
        return;
    }
    const QString language = m_backends.languages.value(0, QStringLiteral("en-US"));
    m_afterSpeaking = std::move(then);
    setProblem(std::nullopt);
    setSpeaking(true);
    // A speech engine without a sound output may never finish: past twice
    // the time the text takes to say, the voice gives up and says why.
    QPointer<VoiceChat> self(this);
    m_speechTimer->start(speakingLimit(text), [self] {
        if (self && self->m_speaking) {
            self->stopSpeaking();
            self->setProblem(kNoSound);
        }
    });
    m_backends.synth->speak(text, preferredVoice(language), language);
}

std::chrono::milliseconds VoiceChat::speakingLimit(const QString& text) {
    // Read aloud at about 14 characters a second.
    return kSpeakingGrace + 2 * std::chrono::milliseconds(text.size() * 1000 / 14);
}

void VoiceChat::stopSpeaking() {
    // First, so that the synth's report of the cancel finds nothing to run.
    m_afterSpeaking = nullptr;
    m_speechTimer->stop();
    if (m_backends.synth)
        m_backends.synth->stop();
    setSpeaking(false);
}

void VoiceChat::didFinishSpeaking(bool cancelled) {
    // A newer utterance has started: this report is of an older one.
    if (m_backends.synth && m_backends.synth->isSpeaking())
        return;
    m_speechTimer->stop();
    setSpeaking(false);
    std::function<void()> then = std::move(m_afterSpeaking);
    m_afterSpeaking = nullptr;
    if (then && !cancelled)
        then();
}

QString VoiceChat::preferredVoice(const QString& language) const {
    if (!m_backends.synth)
        return QString();
    const std::optional<VoiceCandidate> best = bestVoice(m_backends.synth->voices(), language);
    return best ? best->identifier : QString();
}

std::optional<VoiceChat::VoiceCandidate> VoiceChat::bestVoice(const QList<VoiceCandidate>& candidates,
                                                              const QString& language) {
    const QString wanted = QString(language).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    const QStringList wantedPieces = wanted.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString base = wantedPieces.value(0);
    std::optional<VoiceCandidate> best;
    std::pair<int, bool> bestRank{0, false};
    for (const VoiceCandidate& candidate : candidates) {
        const QString tag = candidate.language.toLower();
        const QStringList pieces = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (pieces.isEmpty() || pieces.first() != base)
            continue;
        const std::pair<int, bool> rank{candidate.quality, tag == wanted};
        if (!best || rank > bestRank) {
            best = candidate;
            bestRank = rank;
        }
    }
    return best;
}

double VoiceChat::rmsLevel(const qint16* samples, qsizetype count) {
    if (!samples || count <= 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const float s = float(samples[i]) / 32768.0f;
        sum += double(s) * s;
    }
    const double meanSquare = sum / double(count);
    if (!(meanSquare > 0))
        return 0;
    return std::clamp((20 * std::log10(std::sqrt(meanSquare)) + 50) / 50, 0.0, 1.0);
}

void VoiceChat::setListening(bool on) {
    if (m_listening == on)
        return;
    m_listening = on;
    Q_EMIT listeningChanged(on);
}

void VoiceChat::setSpeaking(bool on) {
    if (m_speaking == on)
        return;
    m_speaking = on;
    Q_EMIT speakingChanged(on);
}

void VoiceChat::setTranscript(const QString& text) {
    if (m_transcript == text)
        return;
    m_transcript = text;
    Q_EMIT transcriptChanged(text);
}

void VoiceChat::setLevel(double level) {
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged(level);
}

void VoiceChat::setProblem(std::optional<QString> problem) {
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

} // namespace kestro
