#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QAudioOutput;
class QMediaPlayer;
class QMenu;
class QSlider;
class QVideoWidget;

namespace kestro {

class PinnedFile;

// A video of a chat message that the desktop's player can play: a black
// 16:9 card at most 520 pixels wide, the picture letterboxed inside it,
// with controls of its own under the picture: play and pause, the position
// and full screen. It is made paused at the first frame and never plays by
// itself or loops. A web address is not opened until play is first pressed.
// The same address again keeps it playing; another starts over, paused;
// hiding or removing the card stops the sound.
class ChatVideoCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatVideoCard(const QUrl& url, QWidget* parent = nullptr);
    ~ChatVideoCard() override;

    void setUrl(const QUrl& url);
    const QUrl& url() const { return m_url; }

    QMediaPlayer* player() const { return m_player; }
    QVideoWidget* videoWidget() const { return m_video; }
    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* fullScreenButton() const { return m_fullScreen; }
    QSlider* slider() const { return m_slider; }
    bool isPlaying() const;
    // Plays when paused, pauses when playing.
    void togglePlay();
    // The picture over the whole screen; Escape ends it.
    void setFullScreen(bool on);
    // The context menu: "Reveal in File Manager" and "Open" for a file,
    // "Open in Tab" for a web address.
    QMenu* makeMenu(QWidget* parent);

    static constexpr int kMaxWidth = 520;
    // The height of the control bar under the picture.
    static constexpr int kControlsHeight = 34;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void load();
    void refresh();
    void layoutChildren();
    void showFirstFrame();

    QUrl m_url;
    // Whether the player was given the address (a web address waits for
    // the first press of play).
    bool m_sourceSet = false;
    // The local file the player reads, held open while it does.
    std::unique_ptr<PinnedFile> m_pinned;
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QVideoWidget* m_video;
    QWidget* m_controls;
    QAbstractButton* m_play;
    QSlider* m_slider;
    QAbstractButton* m_fullScreen;
};

} // namespace kestro
