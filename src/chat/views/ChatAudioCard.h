#pragma once

#include "chat/views/ChatAudioPlayer.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QMenu;
class QSlider;

namespace kestro {


// An audio item of a chat message as a compact player, at most 380 pixels
// wide: a round play and pause button in the accent colour, the title, the
// elapsed and total time, and a thin position slider, in the media-card
// chrome. A file gets its player each time the card is shown; a web address
// only on the first press of play, so nothing is fetched before the user
// asks. Hiding the card stops the sound.
class ChatAudioCard : public QWidget {
    Q_OBJECT
public:
    ChatAudioCard(const QUrl& url, const QString& title, QWidget* parent = nullptr);
    ~ChatAudioCard() override;

    // "m:ss", the minutes going on past 59.
    static QString format(double seconds);

    const QUrl& url() const { return m_url; }
    ChatAudioPlayer* player() const { return m_player; }
    QAbstractButton* playButton() const { return m_button; }
    QSlider* slider() const { return m_slider; }
    // "0:05 / 1:00".
    QString timeText() const;
    // The context menu; none for a web address.
    QMenu* makeMenu(QWidget* parent);

    static constexpr int kMaxWidth = 380;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void makePlayer();
    void press();
    void refresh();
    void relayText();

    QUrl m_url;
    QString m_fullTitle;
    QPointer<ChatAudioPlayer> m_player;
    QAbstractButton* m_button;
    QLabel* m_title;
    QLabel* m_time;
    QSlider* m_slider;
};

} // namespace kestro
