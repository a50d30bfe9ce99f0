#pragma once

#include <QtGlobal>

#include <functional>

namespace kestro {

// The microphone: 16 kHz mono 16-bit samples from the default input, handed
// over in buffers of `kBufferFrames` frames on the capture thread.
class AudioInput {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kBufferFrames = 1024;

    enum class Start {
        Started,
        // No input device, or one whose format has no rate or channels.
        NoDevice,
        // The device would not start.
        Failed,
    };

    // Runs on the capture thread, once per buffer; it must not touch the
    // main thread's state.
    using Buffers = std::function<void(const qint16* samples, qsizetype count)>;

    virtual ~AudioInput() = default;
    // Starts capturing; `buffers` receives every buffer until stop().
    virtual Start start(Buffers buffers) = 0;
    // Stops capturing; no buffer is handed over once it returns.
    virtual void stop() = 0;
};

} // namespace kestro
