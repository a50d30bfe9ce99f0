#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace kestro {

// Speech to text for one dictation at a time. Samples arrive from the
// capture thread; results go back to the thread that called start(), each
// carrying the generation it was started with, so that its receiver can
// drop the results of an older dictation.
class Recognizer {
public:
    // `text` is the best transcription so far (none with an error);
    // `isFinal` ends the dictation, as `failed` (an error without a result)
    // does.
    using Results = std::function<void(quint64 generation, const std::optional<QString>& text, bool isFinal,
                                       bool failed)>;

    virtual ~Recognizer() = default;
    // Whether it can recognise anything here (its model is installed).
    virtual bool isAvailable() const = 0;
    // Starts a dictation; a running one is cancelled first.
    virtual void start(quint64 generation, Results results) = 0;
    // Any thread: the next samples (16 kHz mono 16-bit).
    virtual void append(const qint16* samples, qsizetype count) = 0;
    // No more samples come: the final result follows.
    virtual void endAudio() = 0;
    // Drops the dictation: nothing more is reported for it.
    virtual void cancel() = 0;
};

} // namespace kestro
