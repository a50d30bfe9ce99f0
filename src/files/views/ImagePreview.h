#pragma once

#include <QPixmap>
#include <QWidget>

#include <utility>

class QTimer;

namespace kestro {

// A still image or an animation, fitted into the widget without growing
// past its own size; animations play while shown.
class ImagePreview : public QWidget {
    Q_OBJECT
public:
    ImagePreview(QList<QImage> frames, QList<int> delays, QWidget* parent = nullptr);
    ~ImagePreview() override;
    int frameCount() const { return int(m_frames.size()); }
    int currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Source images larger than this many pixels are smoothed down off the
    // main thread.
    static constexpr qint64 kScaledHere = 1 << 20;
    // Closing images of more bytes than this returns the memory to the system.
    static constexpr qint64 kTrimAfter = 32ll << 20;
    void advance();
    void scaleAside(int frame, const QSize& pixels);
    QList<QImage> m_frames;
    QList<int> m_delays;
    int m_frame = 0;
    QTimer* m_timer;
    QPixmap m_scaled;
    QSize m_scaledFor;
    int m_scaledFrame = -1;
    // The frame and size a worker is smoothing.
    std::pair<int, QSize> m_scaling{-1, QSize()};
};

} // namespace kestro
