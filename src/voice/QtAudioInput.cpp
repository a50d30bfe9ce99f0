/*
 * Captures the default input on m_thread and hands its samples to the callback in buffers of
 * exactly kBufferFrames. start() and stop() block the caller while Capture does the work on that
 * thread; in between, readyRead drives read() there. The callback thus runs on the capture thread
 * and must not call start() or stop(), which would wait for itself.
 */
#include "voice/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <vector>

namespace kestro {

// Lives on the capture thread: the source, and the samples gathered into
// whole buffers.
class QtAudioInput::Capture : public QObject {
public:
    Start start(Buffers buffers) {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return Start::NoDevice;
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // An unsupported format alone does not refuse the device, only one whose preferred format
        // lacks a rate or channels too; the source is opened with the format above either way.
        if (!device.isFormatSupported(format)) {
            const QAudioFormat preferred = device.preferredFormat();
            if (preferred.sampleRate() <= 0 || preferred.channelCount() <= 0)
                return Start::NoDevice;
        }
        m_buffers = std::move(buffers);
        m_pending.clear();
        m_source = std::make_unique<QAudioSource>(device, format);
        // In bytes, room for four callback buffers: 1024 * 2 * 4 = 8192.
        m_source->setBufferSize(kBufferFrames * int(sizeof(qint16)) * 4);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            stop();
            return Start::Failed;
        }
        connect(m_device, &QIODevice::readyRead, this, [this] { read(); });
        return Start::Started;
    }

    void stop() {
        if (m_source) {
            // Disconnected before the source stops, so that stopping sets off no read(); m_device
            // belongs to the source and goes with it.
            if (m_device)
                m_device->disconnect(this);
            m_source->stop();
            m_source.reset();
        }
        m_device = nullptr;
        m_buffers = nullptr;
        m_pending.clear();
    }

private:
    void read() {
        if (!m_device || !m_buffers)
            return;
        const QByteArray bytes = m_device->readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        m_pending.insert(m_pending.end(), samples, samples + bytes.size() / qsizetype(sizeof(qint16)));
        size_t used = 0;
        // With 700 samples pending and 1500 new, the 2200 give two buffers of 1024 and leave 152
        // for the next read.
        while (m_pending.size() - used >= size_t(kBufferFrames)) {
            m_buffers(m_pending.data() + used, kBufferFrames);
            used += kBufferFrames;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(used));
    }

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
    Buffers m_buffers;
    std::vector<qint16> m_pending;
};

QtAudioInput::QtAudioInput() {
    m_thread.setObjectName(QStringLiteral("Kestro audio input"));
    m_capture = new Capture;
    m_capture->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_capture, &QObject::deleteLater);
    m_thread.start();
}

QtAudioInput::~QtAudioInput() {
    // Stopped while the thread still runs its event loop; once that has quit, the blocking call
    // would never return.
    stop();
    m_thread.quit();
    m_thread.wait();
}

AudioInput::Start QtAudioInput::start(Buffers buffers) {
    Start result = Start::Failed;
    QMetaObject::invokeMethod(
        m_capture, [&] { result = m_capture->start(std::move(buffers)); }, Qt::BlockingQueuedConnection);
    return result;
}

void QtAudioInput::stop() {
    // Returns only once the capture thread has let go of the callback.
    QMetaObject::invokeMethod(m_capture, [this] { m_capture->stop(); }, Qt::BlockingQueuedConnection);
}

} // namespace kestro
