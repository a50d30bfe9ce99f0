#include "files/views/ImagePreview.h"

#include "kit/Shades.h"
#include "platform/Background.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace kestro {

ImagePreview::ImagePreview(QList<QImage> frames, QList<int> delays, QWidget* parent)
    : QWidget(parent), m_frames(std::move(frames)), m_delays(std::move(delays)), m_timer(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Image"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ImagePreview::advance);
}

ImagePreview::~ImagePreview() {
    qint64 bytes = 0;
    for (const QImage& frame : std::as_const(m_frames))
        bytes += frame.sizeInBytes();
    m_frames.clear();
    m_scaled = QPixmap();
    // Frames are freed into the heaps of the workers that decoded them: a
    // large image or animation, closed, would leave the window hundreds of
    // MB larger for good.
    if (bytes > kTrimAfter)
        Background::handBackFreeMemory();
}

void ImagePreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_frames.size() > 1 && !m_timer->isActive())
        m_timer->start(m_delays.value(m_frame, 100));
}

void ImagePreview::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void ImagePreview::advance() {
    m_frame = (m_frame + 1) % int(m_frames.size());
    update();
    m_timer->start(m_delays.value(m_frame, 100));
}

void ImagePreview::paintEvent(QPaintEvent*) {
    if (m_frames.isEmpty())
        return;
    const QImage& image = m_frames.at(m_frame);
    const qreal dpr = devicePixelRatioF();
    // Fit into the widget, never larger than the image's own size.
    QSizeF logical = QSizeF(image.size()) / std::max<qreal>(image.devicePixelRatio(), 1.0);
    if (logical.width() > width() || logical.height() > height())
        logical.scale(size(), Qt::KeepAspectRatio);
    const QSize pixels = (logical * dpr).toSize().expandedTo(QSize(1, 1));
    const QPointF topLeft((width() - logical.width()) / 2, (height() - logical.height()) / 2);
    QPainter p(this);
    if (m_scaledFor != pixels || m_scaledFrame != m_frame) {
        if (pixels != image.size() && qint64(image.width()) * image.height() > kScaledHere) {
            // Smoothing a large image down takes tens of milliseconds: a
            // worker does it, and meanwhile a quick sampling stands in.
            scaleAside(m_frame, pixels);
            p.drawImage(QRectF(topLeft, logical), image);
            return;
        }
        m_scaled = QPixmap::fromImage(
            pixels == image.size() ? image : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
        m_scaledFor = pixels;
        m_scaledFrame = m_frame;
    }
    p.drawPixmap(topLeft, m_scaled);
}

void ImagePreview::scaleAside(int frame, const QSize& pixels) {
    if (m_scaling == std::pair(frame, pixels))
        return;
    m_scaling = {frame, pixels};
    Background::run(
        this,
        [image = m_frames.at(frame), pixels] {
            return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [this, frame, pixels](const QImage& scaled) {
            if (m_scaling != std::pair(frame, pixels))
                return; // another size or frame was asked for since
            m_scaling = {-1, QSize()};
            m_scaled = QPixmap::fromImage(scaled);
            m_scaled.setDevicePixelRatio(devicePixelRatioF());
            m_scaledFor = pixels;
            m_scaledFrame = frame;
            update();
        });
}

} // namespace kestro
