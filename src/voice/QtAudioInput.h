#pragma once

#include "platform/AudioInput.h"

#include <QThread>

#include <memory>

namespace kestro {

// The desktop's default input through Qt Multimedia, captured on a thread
// of its own, in 16 kHz mono 16-bit buffers of 1024 frames.
class QtAudioInput final : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    Start start(Buffers buffers) override;
    void stop() override;

private:
    class Capture;
    QThread m_thread;
    Capture* m_capture = nullptr;
};

} // namespace kestro
