#pragma once

#include "files/views/PreviewLoad.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <utility>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QTimer;
class QToolButton;
class QVideoWidget;

// The kinds of content a PreviewWidget shows, each built from what
// PreviewLoad read off the main thread.
namespace kestro::PreviewParts {

// A still image or an animation, fitted into the widget without growing
// past its own size; animations play while shown.
class ImageView : public QWidget {
    Q_OBJECT
public:
    ImageView(QList<QImage> frames, QList<int> delays, QWidget* parent = nullptr);
    int frameCount() const { return int(m_frames.size()); }
    int currentFrame() const { return m_frame; }
    bool isPlaying() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Source images larger than this many pixels are smoothed down off the
    // main thread.
    static constexpr qint64 kScaledHere = 1 << 20;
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

// The pages of a PDF one under the other, each rendered off the main thread
// at the width shown once it comes into view.
class PdfView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfView(std::shared_ptr<PdfFile> pdf, QWidget* parent = nullptr);
    ~PdfView() override;
    int renderedPages() const { return int(m_pages.size()); }
    // A rendered page laid on white paper, opaque.
    static QImage paper(const QImage& page);

Q_SIGNALS:
    // The first page's image is in place.
    void firstPageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Page {
        QImage image;
        int width = 0; // device pixels it was rendered for
    };
    QRect pageRect(int page) const;
    int contentHeight() const;
    void layOut();
    void requestVisible();

    std::shared_ptr<PdfFile> m_pdf;
    QHash<int, Page> m_pages;
    QHash<int, int> m_pending; // page -> width asked for
    // The pages worth rendering, read by queued jobs to skip stale ones.
    std::shared_ptr<std::atomic<int>> m_firstWanted = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_lastWanted = std::make_shared<std::atomic<int>>(0);
    QList<int> m_tops;
    int m_pageWidth = 0;
    bool m_firstShown = false;
};

// A movie or a sound with play, pause and a seek bar; nothing plays until
// asked.
class MediaView : public QWidget {
    Q_OBJECT
public:
    MediaView(const QString& path, bool video, QWidget* parent = nullptr);
    ~MediaView() override;
    QMediaPlayer* player() const { return m_player; }
    QToolButton* playButton() const { return m_play; }
    QSlider* seekBar() const { return m_seek; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void updateControls();
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video = nullptr;
    QToolButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
    bool m_seeking = false;
};

// A font file drawn as a sample: its family name, the alphabet and digits at
// growing sizes. The font is in the application's font database only while
// the sample is shown.
class FontView : public QWidget {
    Q_OBJECT
public:
    FontView(QByteArray data, QWidget* parent = nullptr);
    ~FontView() override;
    // The family the font registered, once shown; empty when it did not load.
    QString family() const { return m_family; }
    bool isRegistered() const { return m_fontId >= 0; }

Q_SIGNALS:
    // The bytes are no font the database takes.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void unregister();
    QByteArray m_data;
    int m_fontId = -1;
    QString m_family;
};

} // namespace kestro::PreviewParts
