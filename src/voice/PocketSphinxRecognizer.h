#pragma once

#include "platform/Recognizer.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace kestro {

// Speech recognition with PocketSphinx 0.8 and its US English model (for
// every locale; it gives no punctuation). Decoding runs on the
// recogniser's own thread; results are posted to the thread that called
// start().
class PocketSphinxRecognizer final : public Recognizer {
public:
    struct Options {
        // The folder holding en-us/ (the acoustic model), en-us/en-us.lm.bin
        // and en-us/cmudict-en-us.dict.
        QString modelDir;
        // A JSGF grammar file to decode with in place of the language model.
        QString grammar;
    };

    explicit PocketSphinxRecognizer(Options options);
    ~PocketSphinxRecognizer() override;

    bool isAvailable() const override;
    void start(quint64 generation, Results results) override;
    void append(const qint16* samples, qsizetype count) override;
    void endAudio() override;
    void cancel() override;

private:
    class Decoder;
    Options m_options;
    QThread m_thread;
    Decoder* m_decoder = nullptr;
    // Receives the results on the starting thread; going, it drops those
    // still under way.
    std::unique_ptr<QObject> m_receiver;
    // The dictation samples belong to; 0 while none runs.
    std::atomic<quint64> m_current{0};
};

} // namespace kestro
