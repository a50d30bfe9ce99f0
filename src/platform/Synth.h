#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kestro {

// One installed voice: its identifier, its language as a BCP-47 tag
// ("en-US") and its quality (1 default, 2 enhanced, 3 premium).
struct VoiceCandidate {
    QString identifier;
    QString language;
    int quality = 1;
    bool operator==(const VoiceCandidate&) const = default;
};

// Text to speech, one utterance at a time, on the main thread.
class Synth {
public:
    virtual ~Synth() = default;
    // The voices it can speak with, in the engine's order.
    virtual QList<VoiceCandidate> voices() const = 0;
    // Whether an utterance is being spoken.
    virtual bool isSpeaking() const = 0;
    // Speaks `text` with the voice `voice` (an identifier of voices()), or
    // with the engine's voice for `language` when `voice` is empty. An
    // utterance still being spoken ends first, reported as cancelled.
    virtual void speak(const QString& text, const QString& voice, const QString& language) = 0;
    // Ends the utterance at once; it is reported as cancelled.
    virtual void stop() = 0;

    // Called when an utterance ended: spoken to its end, or cancelled.
    std::function<void(bool cancelled)> onFinish;
};

} // namespace kestro
