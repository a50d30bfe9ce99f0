#pragma once

#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

namespace kestro {

// A movie or a sound with play, pause and a seek bar; nothing plays until
// asked. A file the player cannot play (no media, a codec that is not
// installed) shows a line that says so in place of the player.
class MediaPreview : public QWidget {
    Q_OBJECT
public:
    MediaPreview(const QString& path, bool video, QWidget* parent = nullptr);
    ~MediaPreview() override;
    QMediaPlayer* player() const { return m_player; }
    QToolButton* playButton() const { return m_play; }
    // Why the file cannot be played; empty while it can.
    QString problem() const;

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
    QLabel* m_problem;
    bool m_seeking = false;
};

} // namespace kestro
